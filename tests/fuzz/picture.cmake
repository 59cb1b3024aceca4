vantor_fuzz_target(picture LIBS vantor_all)

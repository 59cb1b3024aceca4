vantor_fuzz_target(tga LIBS vantor_all)

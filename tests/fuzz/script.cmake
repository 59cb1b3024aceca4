vantor_fuzz_target(script LIBS vantor_base)

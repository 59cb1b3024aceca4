vantor_fuzz_target(spline LIBS vantor_spline)

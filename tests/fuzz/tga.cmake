vantor_fuzz_target(tga LIBS vantor_gfx_pure)

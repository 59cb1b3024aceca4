vantor_fuzz_target(lwo LIBS vantor_scene3d)

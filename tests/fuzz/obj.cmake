vantor_fuzz_target(obj LIBS vantor_scene3d)

vantor_fuzz_target(gltf LIBS vantor_scene3d)

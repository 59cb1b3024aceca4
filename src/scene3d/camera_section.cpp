// camera: sets the projection and the view every frame from a spline of 12
// channels (position, angles, target, field of view, near, far) or 13 (and
// roll), or, in debug mode with param 0 = 1, from the free flight. The camera
// becomes the frame's current camera; the modelview matrix is left current
// for the 3D sections on the layers above.
#include <cstdio>

#include "gfx/gfx.h"
#include "scene3d/camera_gl.h"
#include "scene3d/scene3d.h"
#include "spline/spline.h"

namespace {

struct CameraState : TypeState {
    Camera camera = camera_new(true);
    float free_fly = 0;  // param 0; exactly 1 flies
};

}  // namespace

void camera_free_fly(Camera& camera, float dt) {
    FreeFlyInput in;
    in.debug = cfg.debug != 0;
    for (char d = '1'; d <= '9'; ++d) in.digit_held = in.digit_held || key_held(key_digit(d));
    in.dump = key_held(key_letter('c'));
    in.forward = key_held(key_letter('h'));
    in.backward = key_held(key_letter('n'));
    in.left = key_held(key_letter('b'));
    in.right = key_held(key_letter('m'));
    in.fov_up = key_held(key_letter('u'));
    in.fov_down = key_held(key_letter('j'));
    in.roll_left = key_held(key_letter('i'));
    in.roll_right = key_held(key_letter('k'));
    in.reset = key_held(key_letter('r'));
    in.mouse_buttons = mouse_buttons;
    in.mouse_offset_x = mouse_offset_x;
    in.mouse_offset_y = mouse_offset_y;
    std::string dump;
    camera_fly_step(camera, free_fly_speeds, in, dt, dump);
    if (!dump.empty()) {
        fputs(dump.c_str(), stdout);
        fflush(stdout);
        keys_down[key_letter('c')] = false;
    }
}

static void camera_load() {
    const Section& s = *current_section;
    CameraState* st = section_state_make<CameraState>();
    Camera& c = st->camera;
    c = camera_new(true);
    camera_set_position(c, 0, 0, 0);
    camera_set_angles(c, 0, 0, 0);
    camera_set_target(c, 0, 0, -100);
    camera_set_fov(c, 90, render_geometry.aspectRatio);
    camera_set_planes(c, 0.1f, 500);
    camera_set_roll(c, 0);
    st->free_fly = s.params[0];
}

static void camera_exec() {
    const Section& s = *current_section;
    CameraState* st = section_state<CameraState>();
    if (!st) return;
    Camera& c = st->camera;
    current_camera = &c;
    if (st->free_fly == 1.0f) {
        camera_free_fly(c, frame_duration);
    } else if (s.spline_count > 0 && s.splines[0]) {
        float values[SPLINE_MAX_CHANNELS];
        section_spline(0, s.run_time, values);
        camera_apply_channels(c, values, s.splines[0]->channel_count);
        c.aspect = render_geometry.aspectRatio;
    }
    camera_set_projection(c);
    camera_set_view(c);
}

// camera: one spline of 12 or 13 channels, one param (1 = fly freely).
SECTION_TYPE(21, camera, LEAVES_MATRICES,
             SECTION_HOOKS(nullptr, camera_load, nullptr, camera_exec, nullptr),
             SECTION_SHAPE({needs(SHAPE_SPLINES, 1, "1 spline needed"), needs(SHAPE_PARAMS, 1, "1 float needed")}));

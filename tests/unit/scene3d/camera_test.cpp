// The camera record: creation, spline channels, the free flight and its dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scene3d/camera.h"

namespace {

// A camera looking down -z from the origin, as camera_set_view leaves it for
// the camera section's load values: right +x, up +y, back +z.
Camera looking_down_z() {
    // camera_new(true) sets every field to zero except look_at; a target 100 units down -z and a
    // fov of 90 give the fly tests a known start.
    Camera c = camera_new(true);
    camera_set_target(c, 0, 0, -100);
    camera_set_fov(c, 90, 16.0f / 9.0f);
    // The axes are written straight into the fields, not derived from the target; fly steps move
    // along these stored axes, so going forward changes only z.
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, back[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        c.right[i] = right[i];
        c.up[i] = up[i];
        c.back[i] = back[i];
    }
    return c;
}

// A fly step does nothing unless debug is set, so each fly test starts from this input and adds
// keys to it.
FreeFlyInput debug_input() {
    FreeFlyInput in;
    in.debug = true;
    return in;
}

}  // namespace

TEST(Camera, NewIsZeroFilledWithDefaultPlanes) {
    const Camera c = camera_new(true);
    EXPECT_EQ(c.look_at, 1);
    EXPECT_EQ(camera_new(false).look_at, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.position[i], 0);
        EXPECT_EQ(c.target[i], 0);
        EXPECT_EQ(c.offset[i], 0);
        EXPECT_EQ(c.angles[i], 0);
        EXPECT_EQ(c.back[i], 0);
    }
    EXPECT_EQ(c.roll, 0);
    EXPECT_EQ(c.fov, 0);
    EXPECT_EQ(c.aspect, 0);
    EXPECT_FLOAT_EQ(c.near_plane, 0.1f);
    EXPECT_FLOAT_EQ(c.far_plane, 100.0f);
}

TEST(Camera, SettersWriteTheirFields) {
    Camera c = camera_new(true);
    camera_set_position(c, 1, 2, 3);
    camera_set_target(c, 4, 5, 6);
    camera_set_roll(c, 7);
    camera_set_angles(c, 8, 9, 10);
    camera_set_fov(c, 45, 1.5f);
    camera_set_planes(c, 0.5f, 500);
    // The dump line lists position, angles, target, fov, near, far and roll, each to six decimals,
    // and ends with a newline; aspect is not in it, so it gets its own check.
    EXPECT_EQ(camera_dump_line(c),
              "1.000000 2.000000 3.000000 8.000000 9.000000 10.000000 4.000000 5.000000 6.000000 "
              "45.000000 0.500000 500.000000 7.000000\n");
    EXPECT_EQ(c.aspect, 1.5f);
}

TEST(Camera, SplineChannelsDriveTheFieldsAndRollOnlyWithThirteen) {
    // The channel order matches the dump line: 0-2 position, 3-5 angles, 6-8 target, 9 fov, 10
    // near, 11 far, 12 roll.
    const float values[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 60, 0.5f, 250, 33};
    struct Case {
        int channels;
        float want_roll, want_far, want_target_z;
    } cases[] = {
        {13, 33, 250, 9},  // roll from channel 12
        {12, 5, 250, 9},   // roll keeps its value
        {14, 5, 250, 9},   // more than 13: roll keeps its value too
        {8, 5, 500, 3},    // missing channels keep their values
    };
    for (const Case& k : cases) {
        // Roll, target and far start different from the channel values so that a kept value shows;
        // with 8 channels only indices 0-7 are read, so target z stays 3 and far stays 500.
        Camera c = camera_new(true);
        camera_set_roll(c, 5);
        camera_set_target(c, 1, 2, 3);
        camera_set_planes(c, 0.1f, 500);
        camera_apply_channels(c, values, k.channels);
        EXPECT_EQ(c.roll, k.want_roll) << k.channels;
        EXPECT_EQ(c.far_plane, k.want_far) << k.channels;
        EXPECT_EQ(c.target[2], k.want_target_z) << k.channels;
        EXPECT_EQ(c.position[0], 1) << k.channels;
        EXPECT_EQ(c.angles[2], 6) << k.channels;
    }
}

TEST(CameraFly, HoldingForwardOneFrameMovesAndDecays) {
    Camera c = looking_down_z();
    FreeFlySpeeds speeds;
    FreeFlyInput in = debug_input();
    in.forward = true;
    std::string dump;
    ASSERT_TRUE(camera_fly_step(c, speeds, in, 0.02f, dump));
    // Speed 1 after one frame moves 0.02 along -back, then decays by 20 * 0.02.
    EXPECT_FLOAT_EQ(c.position[2], -0.02f);
    // The target moves by the same step as the eye, which keeps the 100-unit look distance.
    EXPECT_FLOAT_EQ(c.target[2], -100.02f);
    EXPECT_FLOAT_EQ(speeds.forward, 0.6f);
    EXPECT_EQ(speeds.sideways, 0);
    EXPECT_EQ(dump, "");

    // Released: the speed carries on, decaying 0.4 a frame to exactly 0.
    in.forward = false;
    camera_fly_step(c, speeds, in, 0.02f, dump);
    // 0.6 * 0.02 = 0.012 more takes z to -0.032 and the speed to 0.2; the next frame's decay of
    // 0.4 is larger than 0.2, so the speed stops at 0 instead of going negative.
    EXPECT_FLOAT_EQ(c.position[2], -0.032f);
    EXPECT_FLOAT_EQ(speeds.forward, 0.2f);
    camera_fly_step(c, speeds, in, 0.02f, dump);
    EXPECT_EQ(speeds.forward, 0);
}

// With dt 0.1, 'h' from 14.5 gains to 15.5, is clamped to 15, moves 1.5 and decays by 2 to 13. 'm'
// from -15 reaches -10 before moving, so x moves -1.0, then decays to -8.
TEST(CameraFly, SpeedsClampAndMoveAlongTheStoredAxes) {
    struct Case {
        const char* keys;
        float start_forward, start_sideways, dt;
        float want_forward, want_sideways;  // after the frame
        float want_x, want_z;               // eye position after the frame
    } cases[] = {
        {"n", 0, 0, 0.02f, -0.6f, 0, 0, 0.02f},        // backwards along +back
        {"m", 0, 0, 0.02f, 0, 0.6f, 0.02f, 0},         // sideways along right
        {"b", 0, 0, 0.02f, 0, -0.6f, -0.02f, 0},
        {"h", 14.5f, 0, 0.1f, 13, 0, 0, -1.5f},        // clamped to 15 before moving
        {"m", 0, -15, 0.1f, 0, -8, -1.0f, 0},          // b's speed slowed by m, then decayed
        {"", 0.3f, 0, 0.02f, 0, 0, 0, -0.006f},        // within the decay: stops
        {"hn", 0, 0, 0.02f, 0, 0, 0, 0},               // both keys cancel
    };
    for (const Case& k : cases) {
        Camera c = looking_down_z();
        FreeFlySpeeds speeds{k.start_forward, k.start_sideways};
        FreeFlyInput in = debug_input();
        const std::string keys = k.keys;
        in.forward = keys.find('h') != std::string::npos;
        in.backward = keys.find('n') != std::string::npos;
        in.left = keys.find('b') != std::string::npos;
        in.right = keys.find('m') != std::string::npos;
        std::string dump;
        camera_fly_step(c, speeds, in, k.dt, dump);
        EXPECT_NEAR(speeds.forward, k.want_forward, 1e-5) << keys << k.start_forward;
        EXPECT_NEAR(speeds.sideways, k.want_sideways, 1e-5) << keys << k.start_sideways;
        EXPECT_NEAR(c.position[0], k.want_x, 1e-6) << keys;
        EXPECT_NEAR(c.position[2], k.want_z, 1e-6) << keys;
        EXPECT_NEAR(c.target[0], k.want_x, 1e-6) << keys;
        // Target z sits near -100, where float values are spaced further apart than near 0, hence
        // the looser tolerance.
        EXPECT_NEAR(c.target[2], -100 + k.want_z, 1e-4) << keys;
    }
}

TEST(CameraFly, FieldOfViewRollResetAndMouseLook) {
    Camera c = looking_down_z();
    FreeFlySpeeds speeds;
    FreeFlyInput in = debug_input();
    std::string dump;
    in.fov_up = true;
    in.roll_left = true;
    camera_fly_step(c, speeds, in, 0.02f, dump);
    camera_fly_step(c, speeds, in, 0.02f, dump);
    // Each held frame changes fov and roll by one, so two frames give 92 and -2.
    EXPECT_EQ(c.fov, 92);
    EXPECT_EQ(c.roll, -2);
    in = debug_input();
    in.fov_down = true;
    in.roll_right = true;
    camera_fly_step(c, speeds, in, 0.02f, dump);
    EXPECT_EQ(c.fov, 91);
    EXPECT_EQ(c.roll, -1);
    in = debug_input();
    in.fov_up = true;
    in.reset = true;  // the reset comes last
    camera_fly_step(c, speeds, in, 0.02f, dump);
    // With fov_up and reset held together, fov ends at 90 and not 91, so the reset applies after
    // that frame's fov change.
    EXPECT_EQ(c.fov, 90);
    EXPECT_EQ(c.roll, 0);

    in = debug_input();
    in.mouse_offset_x = 16;
    in.mouse_offset_y = -32;
    camera_fly_step(c, speeds, in, 0.02f, dump);  // no button: no look
    EXPECT_EQ(c.angles[0], 0);
    in.mouse_buttons = 1;
    camera_fly_step(c, speeds, in, 0.02f, dump);
    // Bit 1 of mouse_buttons enables looking: the vertical offset of -32 moves angles[0] by -2 and
    // the horizontal 16 moves angles[1] by 1.
    EXPECT_EQ(c.angles[0], -2);
    EXPECT_EQ(c.angles[1], 1);
    in.mouse_buttons = 4;  // right button alone
    camera_fly_step(c, speeds, in, 0.02f, dump);
    EXPECT_EQ(c.angles[0], -2);
}

// Both variants hold every input and expect false, an emptied dump and no change to speed,
// position, fov or angles.
TEST(CameraFly, SuspendedOutsideDebugAndWhileADigitIsHeld) {
    for (int variant = 0; variant < 2; ++variant) {
        Camera c = looking_down_z();
        FreeFlySpeeds speeds{3, 3};
        FreeFlyInput in = debug_input();
        if (variant == 0) in.debug = false; else in.digit_held = true;
        in.forward = in.dump = in.fov_up = in.reset = true;
        in.mouse_buttons = 1;
        in.mouse_offset_x = 10;
        std::string dump = "stale";
        EXPECT_FALSE(camera_fly_step(c, speeds, in, 0.02f, dump));
        EXPECT_EQ(dump, "");
        EXPECT_EQ(speeds.forward, 3);
        EXPECT_EQ(c.position[2], 0);
        EXPECT_EQ(c.fov, 90);
        EXPECT_EQ(c.angles[1], 0);
    }
}

TEST(CameraFly, DumpShowsTheCameraBeforeThisFramesMotion) {
    Camera c = looking_down_z();
    // Far 500 makes the dump's far plane differ from the default of 100.
    camera_set_planes(c, 0.1f, 500);
    FreeFlySpeeds speeds;
    FreeFlyInput in = debug_input();
    in.dump = true;
    in.forward = true;
    in.fov_up = true;
    std::string dump;
    camera_fly_step(c, speeds, in, 0.02f, dump);
    // The dump shows z 0, fov 90 and target -100 because it is taken before this frame's move and
    // fov change, as the later fov of 91 confirms.
    EXPECT_EQ(dump,
              "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 -100.000000 "
              "90.000000 0.100000 500.000000 0.000000\n");
    EXPECT_EQ(c.fov, 91);
}

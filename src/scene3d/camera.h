// The camera record shared by the 3D sections, the matrix helpers of the
// graphics platform and the deform effect, with its setters and the arithmetic
// of the debug free flight. Pure: no SDL, GL or engine state here; the camera
// section feeds the flight with the held keys and the mouse.
#pragma once

#include <cstdint>
#include <string>

struct Camera {
    uint8_t look_at = 0;         // the view is built with look-at (every creator sets it)
    float position[3] = {};      // eye point
    float target[3] = {};        // point looked at
    float roll = 0;              // degrees, about the view axis
    float offset[3] = {};        // added to eye and target by camera_set_view
    float angles[3] = {};        // degrees about x, y, z, applied before the look-at
    // The camera's axes in world space: rows 3, 2 and 1 of the view matrix,
    // written by camera_set_view.
    float back[3] = {}, up[3] = {}, right[3] = {};
    float fov = 0;               // vertical field of view, degrees
    float aspect = 0;            // picture width / height
    float near_plane = 0.1f, far_plane = 100.0f;
};

// A zero-filled camera with near 0.1 and far 100.
Camera camera_new(bool look_at);
void camera_set_position(Camera& c, float x, float y, float z);
void camera_set_target(Camera& c, float x, float y, float z);
void camera_set_roll(Camera& c, float degrees);
void camera_set_angles(Camera& c, float x, float y, float z);  // degrees
void camera_set_fov(Camera& c, float fov, float aspect);       // degrees, width / height
void camera_set_planes(Camera& c, float near_plane, float far_plane);

// Number of channels of a camera spline that drive fields; a spline of exactly
// CAMERA_CHANNELS_ROLL channels drives the roll too.
constexpr int CAMERA_CHANNELS = 12;
constexpr int CAMERA_CHANNELS_ROLL = 13;
// Sets the fields from one evaluation of a camera spline of `channels`
// channels: position, angles, target, field of view, near, far and (with
// exactly 13 channels) roll. Fields whose channel is missing keep their value.
void camera_apply_channels(Camera& c, const float* values, int channels);

// The camera of the camera section that ran last in this frame; none at the
// start of every frame (the frame loop clears it). Not owned.
extern Camera* current_camera;

// ---------------------------------------------------------------------------
// Free flight (debug mode)
// ---------------------------------------------------------------------------

// What the flight reads in one frame.
struct FreeFlyInput {
    bool debug = false;        // debug mode
    bool digit_held = false;   // one of the keys 1..9 is held: the flight is suspended
    bool dump = false;         // c
    bool forward = false;      // h
    bool backward = false;     // n
    bool left = false;         // b
    bool right = false;        // m
    bool fov_up = false;       // u
    bool fov_down = false;     // j
    bool roll_left = false;    // i (roll - 1)
    bool roll_right = false;   // k (roll + 1)
    bool reset = false;        // r: field of view 90, roll 0
    uint8_t mouse_buttons = 0; // bit 0 the left button
    int mouse_offset_x = 0, mouse_offset_y = 0;  // window pixels from the centre
};

// The flight speeds, shared by every camera section; they decay to 0 when no
// key is held.
struct FreeFlySpeeds {
    float forward = 0, sideways = 0;  // units per second
};
extern FreeFlySpeeds free_fly_speeds;

constexpr float FREE_FLY_ACCEL = 50.0f;   // units per second, per second held
constexpr float FREE_FLY_DECAY = 20.0f;   // units per second lost each second
constexpr float FREE_FLY_MAX = 15.0f;     // units per second
constexpr float FREE_FLY_MOUSE = 0.0625f; // degrees per pixel

// One frame of flight of `dt` seconds. Moves along the back and right vectors
// of the last camera_set_view. When the dump key is held, `dump` receives the
// dump line of the camera as it was before this frame's motion (the caller
// prints it and releases the key); otherwise it is left empty. Returns false,
// with nothing changed, outside debug mode or while a digit key is held.
bool camera_fly_step(Camera& c, FreeFlySpeeds& speeds, const FreeFlyInput& in, float dt, std::string& dump);

// The camera in the order of the camera spline's channels, one line:
// position, angles, target, field of view, near, far, roll ("%f" each,
// separated by blanks, ending with a newline).
std::string camera_dump_line(const Camera& c);

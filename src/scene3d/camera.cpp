// The camera record: creation, setters, spline channels and the free flight.
#include "scene3d/camera.h"

#include <cstdio>

// Holds the camera record's setters, the mapping of spline channel values onto its fields, and one
// frame of debug free flight. The flight step turns the mouse offset into angle changes and runs
// each speed through speed_update, which accelerates, clamps, gives the step distance and then
// decays toward zero. Motion shifts eye and target together along the back and right axes that
// camera_set_view last stored, so the flight needs a view set beforehand. The speeds persist
// between calls in free_fly_speeds.
Camera* current_camera = nullptr;
FreeFlySpeeds free_fly_speeds;

Camera camera_new(bool look_at) {
    Camera c;
    c.look_at = look_at ? 1 : 0;
    return c;
}

namespace {

void set3(float (&v)[3], float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// A speed after one frame with the key pair (`plus`, `minus`): accelerated,
// and when it is not 0 clamped; the distance to move is returned through
// `step` before the decay is applied.
float speed_update(float speed, bool plus, bool minus, float dt, float& step) {
    if (plus) speed += FREE_FLY_ACCEL * dt;
    if (minus) speed -= FREE_FLY_ACCEL * dt;
    step = 0;
    // A zero speed returns before clamping and decay, with step 0, so the caller does not move.
    if (speed == 0) return 0;
    if (speed > FREE_FLY_MAX) speed = FREE_FLY_MAX;
    if (speed < -FREE_FLY_MAX) speed = -FREE_FLY_MAX;
    step = dt * speed;
    // Example with dt 0.1 and plus held from speed 0: speed 5, step 0.5, decay 2, returns 3; then
    // with no key: step 0.3, returns 1; then step 0.1, and 1 is within 2, so it returns 0.
    const float d = FREE_FLY_DECAY * dt;
    if (speed > d) return speed - d;
    if (speed < -d) return speed + d;
    return 0;
}

void move(Camera& c, const float (&dir)[3], float amount) {
    for (int i = 0; i < 3; ++i) {
        c.position[i] += dir[i] * amount;
        c.target[i] += dir[i] * amount;
    }
}

}  // namespace

void camera_set_position(Camera& c, float x, float y, float z) { set3(c.position, x, y, z); }
void camera_set_target(Camera& c, float x, float y, float z) { set3(c.target, x, y, z); }
void camera_set_roll(Camera& c, float degrees) { c.roll = degrees; }
void camera_set_angles(Camera& c, float x, float y, float z) { set3(c.angles, x, y, z); }

void camera_set_fov(Camera& c, float fov, float aspect) {
    c.fov = fov;
    c.aspect = aspect;
}

void camera_set_planes(Camera& c, float near_plane, float far_plane) {
    c.near_plane = near_plane;
    c.far_plane = far_plane;
}

void camera_apply_channels(Camera& c, const float* v, int channels) {
    float* fields[CAMERA_CHANNELS] = {&c.position[0], &c.position[1], &c.position[2], &c.angles[0],
                                      &c.angles[1],   &c.angles[2],   &c.target[0],   &c.target[1],
                                      &c.target[2],   &c.fov,         &c.near_plane,  &c.far_plane};
    // Fewer than 12 channels leave the later fields as they were; roll is read only when there are
    // exactly 13 channels, so 14 set no roll.
    for (int i = 0; i < CAMERA_CHANNELS && i < channels; ++i) *fields[i] = v[i];
    if (channels == CAMERA_CHANNELS_ROLL) c.roll = v[12];
}

bool camera_fly_step(Camera& c, FreeFlySpeeds& speeds, const FreeFlyInput& in, float dt, std::string& dump) {
    dump.clear();
    // Returning here leaves the speeds untouched, so a suspended flight resumes at the speed it
    // had.
    if (!in.debug || in.digit_held) return false;
    // Taken before the mouse and the motion, so the line shows the camera as it was before this
    // frame.
    if (in.dump) dump = camera_dump_line(c);

    if ((in.mouse_buttons & 1) && (in.mouse_offset_x != 0 || in.mouse_offset_y != 0)) {
        c.angles[0] += static_cast<float>(in.mouse_offset_y) * FREE_FLY_MOUSE;
        c.angles[1] += static_cast<float>(in.mouse_offset_x) * FREE_FLY_MOUSE;
    }

    float step;
    speeds.forward = speed_update(speeds.forward, in.forward, in.backward, dt, step);
    // The back axis points away from the view, so a positive forward speed moves by its negative.
    if (step != 0) move(c, c.back, -step);
    speeds.sideways = speed_update(speeds.sideways, in.right, in.left, dt, step);
    if (step != 0) move(c, c.right, step);

    if (in.fov_up) c.fov += 1;
    if (in.fov_down) c.fov -= 1;
    if (in.roll_left) c.roll -= 1;
    if (in.roll_right) c.roll += 1;
    if (in.reset) {
        c.fov = 90;
        c.roll = 0;
    }
    return true;
}

std::string camera_dump_line(const Camera& c) {
    // Room for 13 fields of up to 48 characters each, plus the newline and the terminator;
    // snprintf cuts off anything longer.
    char line[13 * 48 + 2];
    snprintf(line, sizeof line, "%f %f %f %f %f %f %f %f %f %f %f %f %f\n", c.position[0], c.position[1],
             c.position[2], c.angles[0], c.angles[1], c.angles[2], c.target[0], c.target[1], c.target[2],
             c.fov, c.near_plane, c.far_plane, c.roll);
    return line;
}

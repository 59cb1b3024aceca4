// The camera record applied to GL: the projection and modelview matrices a
// camera section, the sky box and the deform effect draw with.
#include <GL/glew.h>  // first: GLEW before any GL header
#include <GL/glu.h>

#include "scene3d/camera_gl.h"

void camera_set_view(Camera& camera) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (camera.roll != 0) glRotatef(-camera.roll, 0, 0, 1);
    glRotatef(-camera.angles[0], 1, 0, 0);
    glRotatef(-camera.angles[2], 0, 0, 1);
    glRotatef(-camera.angles[1], 0, 1, 0);
    gluLookAt(camera.position[0] + camera.offset[0], camera.position[1] + camera.offset[1],
              camera.position[2] + camera.offset[2], camera.target[0] + camera.offset[0],
              camera.target[1] + camera.offset[1], camera.target[2] + camera.offset[2], 0, 1, 0);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float* rows[3] = {camera.right, camera.up, camera.back};
    for (int row = 0; row < 3; ++row) {
        rows[row][0] = m[row];
        rows[row][1] = m[row + 4];
        rows[row][2] = m[row + 8];
    }
}

void camera_set_projection(const Camera& camera) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.fov, camera.aspect, camera.near_plane, camera.far_plane);
}

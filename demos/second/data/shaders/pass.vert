// Hands the texture coordinate of unit 0, the eye-space normal and position
// to the fragment shader.
varying vec3 normal_eye;
varying vec3 position_eye;

void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    normal_eye = gl_NormalMatrix * gl_Normal;
    position_eye = vec3(gl_ModelViewMatrix * gl_Vertex);
    gl_Position = ftransform();
}

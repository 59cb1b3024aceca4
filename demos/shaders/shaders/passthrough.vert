// Hands the texture coordinate of unit 0 to the fragment shader.
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

// Full-picture pass: hands the texture coordinate of unit 0 on.
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}

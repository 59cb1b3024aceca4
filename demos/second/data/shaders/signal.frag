// A broadcast look for the frame copied into rtt0: the colour channels split
// apart on the beat, scan lines roll down, the edges darken.
uniform sampler2D scene;  // rtt0
uniform float pulse;      // beat level, 0..1
uniform vec3 frame;       // viewport extent inside the buffer (u, v), time

void main() {
    vec2 st = gl_TexCoord[0].st;
    vec2 uv = st / frame.xy;                 // 0..1 over the picture
    float split = 0.002 + 0.012 * pulse;
    vec3 c;
    c.r = texture2D(scene, st + vec2(split, 0.0) * frame.xy).r;
    c.g = texture2D(scene, st).g;
    c.b = texture2D(scene, st - vec2(split, 0.0) * frame.xy).b;
    float line = 0.85 + 0.15 * sin((uv.y * 180.0 + frame.z * 6.0) * 3.14159);
    vec2 d = uv - 0.5;
    float vignette = 1.0 - dot(d, d) * 1.6;
    gl_FragColor = vec4(c * line * vignette * (1.0 + 0.35 * pulse), 1.0);
}

// The frame copied into rtt0, half faded to a tinted grey and brightened on
// every beat.
uniform sampler2D scene;  // rtt0
uniform float pulse;      // the beat level, 0..1
uniform vec4 tint;        // colour of the grey half

void main() {
    vec4 c = texture2D(scene, gl_TexCoord[0].st);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = mix(c, grey * tint, 0.5) * (1.0 + 0.6 * pulse);
}

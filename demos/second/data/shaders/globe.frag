// The planet: the day picture lit by light 1 (a light section; its diffuse
// colour is kept dim for the fixed-function objects it also lights, so it is
// scaled up here), a blue night side with a thin terminator, and an
// atmosphere rim that flares on the beat.
uniform sampler2D earth;  // data/scenes/earth.jpg
uniform float pulse;      // beat level, 0..1

varying vec3 normal_eye;
varying vec3 position_eye;

void main() {
    vec3 n = normalize(normal_eye);
    vec3 l = normalize(gl_LightSource[1].position.xyz);
    vec3 v = normalize(-position_eye);
    vec3 day = texture2D(earth, gl_TexCoord[0].st).rgb;
    float lit = dot(n, l);
    float light = smoothstep(-0.15, 0.35, lit);
    vec3 night = day * vec3(0.05, 0.08, 0.18);
    vec3 colour = mix(night, day * gl_LightSource[1].diffuse.rgb * 3.5, light);
    float spec = pow(max(dot(reflect(-l, n), v), 0.0), 24.0) * light;
    colour += vec3(0.6, 0.7, 0.8) * spec * 0.5;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    colour += vec3(0.3, 0.6, 1.0) * rim * (0.6 + 0.9 * pulse) * (0.3 + light);
    gl_FragColor = vec4(colour, 1.0);
}

uniform float uIntensity;
uniform float uRadius;
uniform float uAngle;
uniform float uZoom;
uniform vec2 uCenter;
uniform float uBlend;

void main() {
    vec2 p = kvAspectSpace(vTexCoord, uCenter);
    float r = length(p);
    // 1 at the centre, 0 from the radius on: the surroundings never move.
    float f = 1.0 - smoothstep(0.0, uRadius, r);
    float falloff = f * f;
    float twist = (uIntensity * KV_TAU * 1.5 + uAngle) * falloff;
    float scale = mix(1.0, 1.0 / uZoom, falloff);
    // Sampling from a counter-clockwise turned point shows the picture
    // turned clockwise for a positive twist.
    vec2 q = kvRotate(p, twist) * scale;
    vec2 source = uCenter + q / vec2(kvAspect(), 1.0);
    vec4 spiral = kvSampleInput(kvMirrorRepeat(source));
    fragColor = mix(kvSampleInput(vTexCoord), spiral, uBlend);
}

// Common prelude: the declarations every fragment stage shares.
// Conventions: vTexCoord is the normalised output position, (0,0) at the
// bottom-left and (1,1) at the top-right. Colours are premultiplied by alpha,
// in the host's textures and in fragColor alike. Aspect-corrected spaces
// measure both axes in units of the output height.

in vec2 vTexCoord;
out vec4 fragColor;

uniform vec2 uResolution;  // output size in pixels
uniform float uTime;       // seconds since GL initialisation
uniform float uDeltaTime;  // seconds since the previous frame, 0 to 0.1

const float KV_PI = 3.14159265358979;
const float KV_TAU = 6.28318530717959;

// A zero height must not divide by zero.
float kvAspect() {
    return uResolution.x / max(uResolution.y, 1.0);
}

vec2 kvAspectSpace(vec2 uv, vec2 center) {
    return (uv - center) * vec2(kvAspect(), 1.0);
}

// Counter-clockwise by angle radians.
vec2 kvRotate(vec2 p, float angle) {
    float c = cos(angle);
    float s = sin(angle);
    return mat2(c, s, -s, c) * p;
}

// Folds any coordinate into [0,1] by mirroring, so sampling never wraps.
vec2 kvMirrorRepeat(vec2 uv) {
    return 1.0 - abs(mod(uv, 2.0) - 1.0);
}

// Fully transparent pixels carry no colour to recover.
vec4 kvUnpremultiply(vec4 c) {
    return c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}

vec4 kvPremultiply(vec4 c) {
    return vec4(clamp(c.rgb, 0.0, 1.0) * c.a, c.a);
}

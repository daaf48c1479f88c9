// Mixer prelude: the two host inputs of a transition and its shared helpers.
// Input A is where a transition starts (progress 0), input B where it ends
// (progress 1). Both are premultiplied and are mixed as sampled, so the
// output stays premultiplied. Each content fills the lower-left corner of a
// possibly larger hardware texture; uv is normalised over the content, (0,0)
// at the bottom-left. Whatever belongs only to the middle of a transition is
// scaled by kvBell, which is exactly 0 at both ends.

uniform sampler2D uInputA;
uniform sampler2D uInputB;
uniform vec2 uInputAMaxUV;  // content size / hardware size
uniform vec2 uInputBMaxUV;
uniform vec2 uInputASize;   // content size in pixels
uniform vec2 uInputBSize;
uniform float uProgress;    // "Opacity", 0..1

// Half a pixel inside the content: the hardware padding never bleeds in,
// and uv outside 0..1 gives the nearest edge pixel.
vec4 kvSampleA(vec2 uv) {
    vec2 halfTexel = 0.5 / max(uInputASize, vec2(1.0));
    return texture(uInputA, clamp(uv, halfTexel, 1.0 - halfTexel) * uInputAMaxUV);
}

vec4 kvSampleB(vec2 uv) {
    vec2 halfTexel = 0.5 / max(uInputBSize, vec2(1.0));
    return texture(uInputB, clamp(uv, halfTexel, 1.0 - halfTexel) * uInputBMaxUV);
}

// 0 at both ends, 1 half-way.
float kvBell(float progress) {
    return 4.0 * progress * (1.0 - progress);
}

// Position of uv along a reveal: 0 where it starts, 1 where it ends.
// 0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom,
// 4 from the centre, anything else towards the centre. The radial orders
// measure in output heights so the reveal is round on any aspect.
float kvRevealOrder(vec2 uv, int order) {
    if (order == 0) return uv.x;
    if (order == 1) return 1.0 - uv.x;
    if (order == 2) return uv.y;
    if (order == 3) return 1.0 - uv.y;
    float reach = length(vec2(kvAspect(), 1.0) * 0.5);
    float d = clamp(length(kvAspectSpace(uv, vec2(0.5))) / reach, 0.0, 1.0);
    return order == 4 ? d : 1.0 - d;
}

// Unit vector of a straight wipe: 1 leftwards, 2 up, 3 down, else right.
vec2 kvWipeVector(int direction) {
    if (direction == 1) return vec2(-1.0, 0.0);
    if (direction == 2) return vec2(0.0, 1.0);
    if (direction == 3) return vec2(0.0, -1.0);
    return vec2(1.0, 0.0);
}

// Where a soft front stands: fully before 0 at progress 0 and fully past 1
// at progress 1, with margin for coordinates that stray outside 0..1.
float kvSweepEdge(float progress, float softness, float margin) {
    float m = max(softness, 1e-4) + margin;
    return mix(-m, 1.0 + m, progress);
}

// Coverage of B behind a front sweeping coord from 0 to 1: exactly 0 at
// progress 0 and exactly 1 at progress 1 for coord in [-margin, 1 + margin].
float kvSweep(float coord, float progress, float softness, float margin) {
    float soft = max(softness, 1e-4);
    float edge = kvSweepEdge(progress, softness, margin);
    return 1.0 - smoothstep(edge - soft, edge + soft, coord);
}

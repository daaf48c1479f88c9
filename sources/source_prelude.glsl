// Source prelude: what every generator shares. A body adds up light on
// black, scales it by its brightness and hands the sum to kvEmissive as its
// last step; only kvEmissive limits it to 0..1. Output is premultiplied.

// transparent 1 lets alpha follow brightness so the source layers over other
// clips; no channel exceeds that alpha, so the colour stays premultiplied.
// Any other value gives an opaque black background.
vec4 kvEmissive(vec3 rgb, int transparent) {
    rgb = clamp(rgb, 0.0, 1.0);
    if (transparent == 1) {
        return vec4(rgb, max(rgb.r, max(rgb.g, rgb.b)));
    }
    return vec4(rgb, 1.0);
}

// Weight of an anti-aliased line at every integer value of coord: a core of
// widthPx pixels with a one-pixel edge, plus a glow halo. fw is the change of
// coord per pixel (normally fwidth(coord)); call it in uniform control flow.
// Lines fade out as they crowd closer than a few pixels, instead of moire.
float kvLine(float coord, float fw, float widthPx, float glow) {
    fw = max(fw, 1e-6);
    float px = abs(fract(coord + 0.5) - 0.5) / fw;
    float core = 1.0 - smoothstep(0.5 * widthPx - 0.5, 0.5 * widthPx + 0.5, px);
    float halo = glow * 0.6 * exp(-px / (2.0 * widthPx + 2.0));
    float density = 1.0 - smoothstep(0.25, 0.6, fw);
    return (core + halo) * density;
}

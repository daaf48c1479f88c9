// Effect prelude: the one host input of an effect, premultiplied alpha.
// The content fills the lower-left corner of a possibly larger hardware
// texture; kvSampleInput takes uv normalised over the content, (0,0) at the
// bottom-left.

uniform sampler2D uInput;
uniform vec2 uInputMaxUV;  // content size / hardware size
uniform vec2 uInputSize;   // content size in pixels

// Half a pixel inside the content: the hardware padding never bleeds in,
// and uv outside 0..1 gives the nearest edge pixel.
vec4 kvSampleInput(vec2 uv) {
    vec2 halfTexel = 0.5 / max(uInputSize, vec2(1.0));
    return texture(uInput, clamp(uv, halfTexel, 1.0 - halfTexel) * uInputMaxUV);
}

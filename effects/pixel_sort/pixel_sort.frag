uniform sampler2D uSorted;  // the sorted content, exactly input-sized
uniform float uBlend;

void main() {
    fragColor = mix(kvSampleInput(vTexCoord), texture(uSorted, vTexCoord), uBlend);
}

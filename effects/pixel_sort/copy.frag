// Drawn over an input-sized target, each fragment lands on one content pixel:
// a 1:1 copy without the hardware padding.
void main() {
    fragColor = kvSampleInput(vTexCoord);
}

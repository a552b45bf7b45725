#pragma once

class ProgramComposer;

// The screen filters of the 2D image family, pixel stage, on the image at
// sampler 0: each leaves its result in `c` and keeps the centre's alpha.
// Sampler 1 holds the warp noise, 2 the bloom source, 3 the depth.
namespace FilterBlocks {

// 0.2 of the centre and 0.1 of each of eight neighbours `blurOffset` away.
void blur(ProgramComposer& program);
// Where the image is transparent, the image displaced by the noise shows.
void warpBehind(ProgramComposer& program);
// The whole image displaced by the noise.
void warpAll(ProgramComposer& program);
// Eight taps along the line from `motionblurOffset` through the pixel.
void motionBlur(ProgramComposer& program);
// One pass of a 15-tap gaussian on the thresholded colour.
void gaussian(ProgramComposer& program, bool horizontal);
void bloom(ProgramComposer& program);
// Bloom that grows and the image that fades with the depth nearby.
void depthBloom(ProgramComposer& program);
// Gray beyond the progress (`colortest`.z across, .w up), from the quad's
// own 0..1 position in vUV.zw.
void progressGray(ProgramComposer& program);

}  // namespace FilterBlocks

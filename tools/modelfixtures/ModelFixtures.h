#pragma once

#include <string>

#include "ModelFixtureWriter.h"

// The engine's test models, built from simple geometry.
//
// cube.mesh          a cube with a drawn body, a shadow plane, a four-segment
//                    ribbon, a hit box, an attach point, collision chunks and
//                    a link record that the reader drops
// arm.mesh           a skinned two-bone arm (bones 0 and 1 of the skeleton)
//                    with an eight-segment trail on the elbow bone
// armhero.skeleton   41 frames: root (twelve-float matrices), elbow
//                    (positions and quaternions), elbow.grid (the elbow's
//                    transform as twelve floats, with frame ints and
//                    vectors) and tip (no frames)
// arm.txt            animation set: attack, idle, wave; bind, hit and
//                    animation-bind lines
// ribbon.mesh        one four-segment ribbon, in the oldest version (261)
// swing.mesh         one sixteen-segment ribbon across the arm's tip, for an
//                    effect's weapon trail on the arm
// ribbon.txt,        animation sets of the ribbon models: one animation,
// swing.txt          "null", with no skeleton (an entity that shows the
//                    model loads its set)
// *.png              the textures the meshes name, one colour each
namespace modelfix {

Mesh cubeMesh();
Mesh armMesh();
Mesh ribbonMesh();
Mesh swingMesh();
Skeleton armSkeleton();
std::string armAnimationSet();
std::string staticAnimationSet();

// The elbow's bend at a frame, degrees.
float elbowAngle(int frame);
constexpr int kArmFrames = 41;

// Writes the files into folder (created when missing); false on the
// first file that cannot be written.
bool writeFixtures(const std::string& folder);

}  // namespace modelfix

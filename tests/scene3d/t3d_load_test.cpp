// T3D loader on files written by our writer: every chunk kind, the order rules,
// skipping of unknown chunks, the camera target rule, the link pass, the log
// lines, and the object functions (GetObject, BakeObject, CenterObject).
#include "scene3d/texture.h"
#include "runtime/archive.h"
#include "scene3d/t3d.h"
#include "tools/archive_writer.h"
#include "tests/scene3d/scene_fixture.h"

#include <filesystem>
#include <memory>

namespace {

// Every test gets a fresh scene, released before the texture slots go.
class LoadTest : public SceneTest {
 protected:
  // Destroying the scene gives its textures back to the slots and writes to the log. Left to the
  // fixture's destructor, that would happen only after the base class had torn down.
  void TearDown() override {
    scene.reset();
    SceneTest::TearDown();
  }
  bool Load(const std::string& name) { return scene->Load(name.c_str(), ""); }

  std::unique_ptr<T3DScene> scene = std::make_unique<T3DScene>();
};

// Scene with one of everything: textures, a three-level hierarchy with a track
// on the root, a camera with a moving target, a light.
T3DW_Scene RichScene() {
  // The tests below rely on these exact numbers and on the order of the objects: Root is 0, Child
  // 1, GrandChild 2 and Loose 3, and the parent arguments are those indices. Changing a value here
  // means changing the expectations of every test that loads this scene.
  T3DW_Scene scene;
  scene.endFrame = 99;
  scene.sampleStep = 5;
  scene.textures = {"tex\\a.tga", "b.tga"};
  T3DW_Object root = Triangle("Root");
  root.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
  // The fourth number of a face is its texture index, and 0xFFFF means no texture. The two faces
  // share vertices 1 and 2, while vertex 0 belongs to the first alone and vertex 3 to the second
  // alone.
  root.faces = {{0, 1, 2, 0}, {1, 3, 2, 0xFFFF}};
  // Nine numbers for each face, one normal for each corner: +z for the first face and -z for the
  // second.
  root.vertexNormals = {{0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, -1, 0, 0, -1, 0, 0, -1}};
  // One (u, v) pair for each corner. The second face has pairs too, although it has no texture to
  // scale them by.
  root.mapping = {{0, 0, 1, 0, 0.5f, 1}, {1, 1, 1, 1, 1, 1}};
  root.positionTrack = {VertexKey(0, 0), VertexKey(50, 5)};
  root.hasExtraWord = true;
  root.extraWord = 0xCAFEBABE;
  root.strings = {"first", "second string"};
  root.matrix[3] = 7;
  root.pivot[7] = -1;
  T3DW_Object child = Triangle("Child", 0);
  child.faces = {{0, 1, 2, 1}};
  child.position[1] = 3;
  child.scale[2] = 4;
  T3DW_Object grandchild = Triangle("GrandChild", 1);
  T3DW_Object loose = Triangle("Loose");
  scene.objects = {root, child, grandchild, loose};
  T3DW_Camera camera;
  camera.name = "Cam";
  camera.position[2] = -10;
  camera.roll = 0.25f;
  camera.targetName = "Cam.Target";
  // Only the target has a track. The camera position stays without one, so the two sets of flags
  // must come out different.
  camera.targetTrack = {VertexKey(0, 0), VertexKey(10, 1)};
  scene.cameras = {camera};
  T3DW_Light light;
  light.name = "Lamp";
  light.position[0] = 4;
  light.strings = {"warm"};
  light.hasExtraWord = true;
  light.extraWord = 9;
  scene.lights = {light};
  return scene;
}

// The texture files have to exist before the load, since the loader opens them while it reads the
// scene. The last argument of WriteTestTga is a tag that comes back in bits 16 and up of every
// texel checked. A failed ASSERT in SetUp keeps the test body from running on a half-loaded scene.
class RichLoadTest : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    std::filesystem::create_directory(dir.file("tex"));
    WriteTestTga(dir.file("tex/a.tga"), 4, 2, 1);
    WriteTestTga(dir.file("b.tga"), 8, 8, 2);
    ASSERT_TRUE(Load(Save(RichScene())));
  }
};

// Copies the entries out in list order so that they can be compared as a vector. The loop is
// bounded by the list's count, so an empty list never has its current data read.
std::vector<std::string> Strings(const List& list) {
  std::vector<std::string> out;
  ListIterator it;
  LIST_Begin(&it, &list);
  for (uint32_t i = 0; i < list.count; ++i, LIST_Next(&it)) out.emplace_back(static_cast<char*>(LIST_CurrentData(&it)));
  return out;
}

// Same walk as in Strings, but the entries are 16-bit object indices, not text.
std::vector<uint16_t> Children(const T3DObject& object) {
  std::vector<uint16_t> out;
  ListIterator it;
  LIST_Begin(&it, &object.children);
  for (uint32_t i = 0; i < object.children.count; ++i, LIST_Next(&it))
    out.push_back(*static_cast<uint16_t*>(LIST_CurrentData(&it)));
  return out;
}

TEST_F(LoadTest, SceneAndTexturesFromTheArchive) {
  // The scene and its two textures as entries of one archive; the loader keeps
  // its place in the scene entry while the textures are read.
  WriteTestTga(dir.file("a.tga"), 4, 2, 1);
  WriteTestTga(dir.file("b.tga"), 8, 8, 2);
  std::vector<uint8_t> scene3d = T3DW_Write(RichScene());
  auto bytes = [&](const char* name) {
    std::string text = ReadWholeFile(dir.file(name));
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  std::vector<uint8_t> archive;
  std::string error;
  // The entry names differ in case from the names that ask for them: TEX\A.TGA against tex\a.tga
  // in the scene, and scenes\rich.t3d against Scenes\Rich.t3d in the Load call. Lookup in the
  // archive therefore has to ignore case.
  ASSERT_TRUE(PACK_BuildArchive({{"TEX\\A.TGA", bytes("a.tga")}, {"scenes\\rich.t3d", scene3d}, {"b.tga", bytes("b.tga")}},
                                false, &archive, &error))
      << error;
  SaveBytes(archive, "data.tdf");
  // With the loose files gone, the textures can come only from the archive.
  std::remove(dir.file("a.tga").c_str());
  std::remove(dir.file("b.tga").c_str());
  ASSERT_TRUE(CONCAT_Init("data.tdf", true));
  EXPECT_TRUE(scene->Load("Scenes\\Rich.t3d", ""));
  // The archive is closed before the checks, so the scene and its texels must not depend on it
  // after loading.
  CONCAT_Free();
  EXPECT_EQ(scene->objectCount, 4);
  EXPECT_EQ(scene->cameraCount, 1);
  EXPECT_EQ(scene->lightCount, 1);
  ASSERT_NE(scene->textures[0], nullptr);
  ASSERT_NE(scene->textures[1], nullptr);
  // Rows are 256 texels apart whatever the width, so this is row 7, column 7, the last texel of
  // the 8 x 8 picture. Its value is the tag 2, then the row, then the column.
  EXPECT_EQ(scene->textures[1]->texels[256 * 7 + 7], 2u * 65536 + 7 * 256 + 7);
  EXPECT_EQ(scene->objects[0].faces[0].texture, scene->textures[0]);
  EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(RichLoadTest, SceneInfoAndCounts) {
  EXPECT_EQ(scene->objectCount, 4);
  EXPECT_EQ(scene->cameraCount, 1);
  EXPECT_EQ(scene->lightCount, 1);
  EXPECT_EQ(scene->textureCount, 2);
  // Both ends count: 99 - 0 + 1 = 100.
  EXPECT_EQ(scene->GetFrames(), 100);
  EXPECT_EQ(scene->endFrame, 99);
  EXPECT_EQ(scene->sampleStep, 5);
  EXPECT_EQ(scene->framesPerSecond, 25);
  EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(RichLoadTest, MeshDataOfTheRoot) {
  const T3DObject& root = scene->objects[0];
  EXPECT_STREQ(root.name, "Root");
  EXPECT_EQ(root.vertexCount, 4u);
  EXPECT_EQ(root.faceCount, 2u);
  EXPECT_EQ(root.vertices[3].x, 2.0f);
  EXPECT_EQ(root.faces[1].b, 3);
  EXPECT_EQ(root.faces[0].texture, scene->textures[0]);
  EXPECT_EQ(root.faces[1].texture, nullptr);
  // The plane is worked out from the corners (0, 0), (2, 0) and (0, 2), which run
  // counter-clockwise seen from +z, so the normal points to +z.
  EXPECT_NEAR(root.facePlanes[0].normal.z, 1, 1e-4f);
  EXPECT_EQ(root.vertexNormals[3].z, -1.0f);  // shared vertex keeps the last normal read
  // Vertex 0 is a corner of the first face only, so the -z normals of the second face do not reach
  // it.
  EXPECT_EQ(root.vertexNormals[0].z, 1.0f);
  EXPECT_EQ(root.boundingSphere.centre.x, 1.0f);
  EXPECT_EQ(root.extraWord, 0xCAFEBABEu);
  EXPECT_EQ(root.staticMatrix.m[3], 7.0f);
  EXPECT_EQ(root.pivotMatrix.m[7], -1.0f);
  EXPECT_EQ(Strings(root.strings), (std::vector<std::string>{"first", "second string"}));
  EXPECT_NE(root.positionSpline, nullptr);
  EXPECT_EQ(root.rotationSpline, nullptr);
}

TEST_F(RichLoadTest, MappingInTexelsOfTheFaceTexture) {
  // Texture 0 is 4 wide and 2 high: (u, v) -> (2·(1 − v), 4·u).
  const T3DObject& root = scene->objects[0];
  EXPECT_EQ(root.mappingCornerCount, 6u);
  // Corner by corner: (0, 0) gives row 2·(1 − 0) = 2 and column 0, (1, 0) gives row 2 and column
  // 4, and (0.5, 1) gives row 0 and column 2.
  EXPECT_FLOAT_EQ(root.mapping[0].row, 2);
  EXPECT_FLOAT_EQ(root.mapping[0].column, 0);
  EXPECT_FLOAT_EQ(root.mapping[1].column, 4);
  EXPECT_FLOAT_EQ(root.mapping[2].row, 0);
  EXPECT_FLOAT_EQ(root.mapping[2].column, 2);
  EXPECT_EQ(root.mapping[3].row, 0.0f);  // untextured face: not written
  EXPECT_EQ(root.mapping[5].column, 0.0f);
}

TEST_F(RichLoadTest, TexturesAreLoadedThroughTheSlots) {
  ASSERT_NE(scene->textures[0], nullptr);
  ASSERT_NE(scene->textures[1], nullptr);
  EXPECT_EQ(scene->textures[0]->width, 4u);
  EXPECT_EQ(scene->textures[1]->height, 8u);
  // Row 3, column 5 of the second texture, again with 256 texels to a row.
  EXPECT_EQ(scene->textures[1]->texels[256 * 3 + 5], 2u * 65536 + 3 * 256 + 5);
  EXPECT_STREQ(TEXTURE_Entries[0].name, "tex\\a.tga");
  // Destroying the scene must empty both slots; checking the entries, not the scene's own
  // pointers, is what makes this possible after the reset.
  scene.reset();
  EXPECT_EQ(TEXTURE_Entries[0].texture, nullptr);
  EXPECT_EQ(TEXTURE_Entries[1].texture, nullptr);
  EXPECT_TRUE(log.contains("Freeing T3D scene!"));
}

TEST_F(RichLoadTest, LinkPassFlagsAndChildren) {
  const T3DObject* o = scene->objects;
  // Three rules meet here. Animation passes down from the root through every level, so GrandChild
  // is animated without a track. The textured flag is not inherited: GrandChild lacks it although
  // its parent has it. Loose, with neither parent nor children, is a root but not part of a
  // hierarchy.
  EXPECT_EQ(o[0].flags, uint32_t{T3D_ANIMATED | T3D_TEXTURED | T3D_HIERARCHY | T3D_ROOT | T3D_HAS_CHILDREN});
  EXPECT_EQ(o[1].flags, uint32_t{T3D_ANIMATED | T3D_TEXTURED | T3D_HIERARCHY | T3D_HAS_CHILDREN});
  EXPECT_EQ(o[2].flags, uint32_t{T3D_ANIMATED | T3D_HIERARCHY});
  EXPECT_EQ(o[3].flags, uint32_t{T3D_ROOT});
  // Only direct children are listed: GrandChild appears under Child and not under Root.
  EXPECT_EQ(Children(o[0]), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Children(o[1]), (std::vector<uint16_t>{2}));
  EXPECT_TRUE(Children(o[3]).empty());
  EXPECT_EQ(o[1].parent, 0);
  EXPECT_EQ(o[3].parent, T3D_NO_PARENT);
}

TEST_F(RichLoadTest, WriterStoresThePoseOfInheritedAnimation) {
  const T3DObject* o = scene->objects;
  // Child has no track of its own, yet it moves with Root, so its position and scale must be in
  // the file for the animated pose. Values the scene leaves alone come out as a neutral pose:
  // scale 1 and a rotation with w = 1.
  EXPECT_EQ(o[1].defaultPosition.y, 3.0f);
  EXPECT_EQ(o[1].defaultScale.z, 4.0f);
  EXPECT_EQ(o[1].defaultRotation.w, 1.0f);
  EXPECT_EQ(o[2].defaultScale.x, 1.0f);
  EXPECT_EQ(o[0].defaultRotation.w, 1.0f);  // the root lacks a rotation track
  EXPECT_EQ(o[3].defaultScale.x, 0.0f);    // not animated: nothing written
}

TEST_F(RichLoadTest, CameraTargetAndLight) {
  const T3DCamera& camera = scene->cameras[0];
  EXPECT_STREQ(camera.name, "Cam");
  EXPECT_STREQ(camera.targetName, "Cam.Target");
  EXPECT_EQ(camera.position.z, -10.0f);
  EXPECT_EQ(camera.roll, 0.25f);
  // The flags follow the tracks: none on the camera's position gives 0, one on the target gives 1.
  EXPECT_EQ(camera.cameraFlags, 0u);
  EXPECT_EQ(camera.targetFlags, 1u);
  EXPECT_EQ(camera.targetPosition.z, 1.0f);
  const T3DLight& light = scene->lights[0];
  EXPECT_STREQ(light.name, "Lamp");
  EXPECT_EQ(light.position.x, 4.0f);
  EXPECT_EQ(light.extraWord, 9u);
  EXPECT_EQ(light.flags, 0u);
  EXPECT_EQ(Strings(light.strings), (std::vector<std::string>{"warm"}));
}

TEST_F(RichLoadTest, LogLines) {
  // The expected total time is 100 frames / 25 frames per second = 4. The lines are searched for
  // one by one, so the loop itself does not check their order.
  std::string text = log.text();
  for (const char* line : {"[- Talorvex 3D File System -]", ") - Loading T3D file scene.t3d", ") - Start: 0",
                           ") - End: 99", ") - Frames: 100", ") - Ticks per frame: 1", ") - Frames per second: 25",
                           ") - Total time (in seconds): 4", "[- Object: Root -]", ") - Parent: none",
                           ") - Vertices: 4", ") - Faces: 2", ") - Animated: yes", "[- Object: Child -]",
                           ") - Parent: Root", "[- Camera: Cam -]", "[- Target: Cam.Target -]", "[- Light: Lamp -]",
                           ") - Objects: 4", ") - Cameras: 1", ") - Lights: 1", ") - T3D file scene.t3d loaded OK!"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Only the root has a track of its own; inheritance comes later, in the link pass.
  size_t root = text.find("Object: Root"), child = text.find("Object: Child");
  EXPECT_NE(text.find("Animated: yes", root), std::string::npos);
  // Searching from the heading of Root could also run on into a later object; the match must lie
  // before the heading of Child to belong to Root.
  EXPECT_LT(text.find("Animated: yes", root), child);
  // Child is logged as not animated although its flags say animated once loading is done.
  EXPECT_LT(text.find("Animated: no", child), text.find("Object: GrandChild"));
}

TEST_F(RichLoadTest, GetObjectIgnoresCase) {
  EXPECT_EQ(scene->GetObject("grandchild"), &scene->objects[2]);
  EXPECT_EQ(scene->GetObject("nobody"), nullptr);
  // After a failed search the message carries the number of objects, here 4, which is one past the
  // last valid index.
  EXPECT_TRUE(log.contains("ERROR - Could not get object 4"));
}

TEST_F(LoadTest, GetObjectReturnsTheFirstOfTwoNamesDifferingInCase) {
  T3DW_Scene s;
  s.objects = {Triangle("Box"), Triangle("BOX")};
  ASSERT_TRUE(Load(Save(s)));
  // The name asked for matches neither spelling exactly, so the lower index decides.
  EXPECT_EQ(scene->GetObject("box"), &scene->objects[0]);
}

TEST_F(LoadTest, GetObjectOnAnEmptySceneNames65535) {
  EXPECT_EQ(scene->GetObject("any"), nullptr);
  EXPECT_TRUE(log.contains("ERROR - Could not get object 65535"));
}

// The smallest file that loads: no scene chunk and no objects is not an error, and the closing
// counts are still logged as 0.
TEST_F(LoadTest, SignatureAndVersionOnly) {
  T3DW_Stream out;
  out.Signature();
  ASSERT_TRUE(Load(SaveBytes(out.data())));
  EXPECT_EQ(scene->objectCount + scene->cameraCount + scene->lightCount, 0);
  EXPECT_TRUE(log.contains(") - Objects: 0"));
  EXPECT_TRUE(log.contains(") - Cameras: 0"));
  EXPECT_TRUE(log.contains(") - Lights: 0"));
  EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(LoadTest, WrongVersionsAndSignaturesAreRefused) {
  for (uint8_t version : {1, 3}) {
    T3DW_Stream out;
    out.Signature(version);
    // Without this, the message of the first version would satisfy the check for the second.
    log.clear();
    EXPECT_FALSE(Load(SaveBytes(out.data(), "v.t3d")));
    EXPECT_TRUE(log.contains("ERROR - Wrong Talorvex 3D file version: v.t3d"));
  }
  T3DW_Stream lower;
  // Only the first letter differs from the real signature, and the version byte 2 is the accepted
  // one, so the refusal shows that the signature is compared with regard to case.
  lower.String("talorvex 3D file format by Qarvo/Talorvex");
  lower.U8(2);
  EXPECT_FALSE(Load(SaveBytes(lower.data(), "case.t3d")));
  EXPECT_TRUE(log.contains("ERROR - File case.t3d is not an Talorvex 3D file"));
  EXPECT_FALSE(Load("missing.t3d"));
  EXPECT_TRUE(log.contains("ERROR - Could not load T3D file: missing.t3d"));
  EXPECT_EQ(scene->objectCount, 0);
}

TEST_F(LoadTest, TotalTimeOfTenSeconds) {
  T3DW_Scene s;
  s.endFrame = 249;
  // Frames 0 to 249 at 25 frames per second: 250 / 25 = 10.
  ASSERT_TRUE(Load(Save(s)));
  EXPECT_EQ(scene->GetFrames(), 250);
  EXPECT_TRUE(log.contains(") - Total time (in seconds): 10"));
}

// Chunks nest, and each EndChunk closes the innermost open one. Unknown chunks stand at the top
// level, between known sub-chunks and, with no content at all, before the last sub-chunk. If a
// skip missed the right end, the vertex, the extra word or the light after it would not be read
// correctly.
TEST_F(LoadTest, UnknownChunksAreSkippedByTheirLength) {
  T3DW_Stream out;
  out.Signature();
  out.BeginChunk(0x7700);  // unknown top-level chunk, skipped whole
  out.U32(0x20012001);     // looks like a sub-chunk id, but lies inside
  out.EndChunk();
  out.BeginChunk(T3D_OBJECT);
  out.String("Obj");
  out.U16(0xFFFF);
  out.BeginChunk(0x20FF);  // unknown sub-chunk between known ones
  out.Floats(std::vector<float>(5, 1).data(), 5);
  out.EndChunk();
  out.BeginChunk(T3D_VERTICES);
  out.U32(1);
  const float v[3] = {1, 2, 3};
  out.Floats(v, 3);
  out.EndChunk();
  out.BeginChunk(0x1234);
  out.EndChunk();
  out.BeginChunk(T3D_EXTRA_WORD);
  out.U32(77);
  out.EndChunk();
  out.EndChunk();
  out.BeginChunk(T3D_LIGHT);
  out.String("L");
  out.EndChunk();
  ASSERT_TRUE(Load(SaveBytes(out.data())));
  ASSERT_EQ(scene->objectCount, 1);
  EXPECT_EQ(scene->objects[0].vertexCount, 1u);
  EXPECT_EQ(scene->objects[0].vertices[0].z, 3.0f);
  EXPECT_EQ(scene->objects[0].extraWord, 77u);
  EXPECT_EQ(scene->lightCount, 1);
  EXPECT_FALSE(log.contains("ERROR"));
}

// Once a target has begun, the chunks that follow it inside the camera go to the target's reader.
// It has no use for a roll, so 1.5 is dropped, and it takes the late position as its own: 9
// replaces 0 in the target while the camera stays at 0. A roll therefore has to be written before
// the target.
TEST_F(LoadTest, RollAfterTheTargetIsLost) {
  T3DW_Stream out;
  out.Signature();
  out.BeginChunk(T3D_CAMERA);
  out.String("Cam");
  out.BeginChunk(T3D_TARGET);
  out.String("Tgt");
  const float target[3] = {0, 0, 5};
  out.BeginChunk(T3D_POSITION);
  out.Floats(target, 3);
  out.EndChunk();
  out.EndChunk();
  out.BeginChunk(T3D_ROLL);
  out.F32(1.5f);
  out.EndChunk();
  const float late[3] = {9, 9, 9};
  out.BeginChunk(T3D_POSITION);  // read by the target's list, not the camera's
  out.Floats(late, 3);
  out.EndChunk();
  out.EndChunk();
  ASSERT_TRUE(Load(SaveBytes(out.data())));
  ASSERT_EQ(scene->cameraCount, 1);
  EXPECT_EQ(scene->cameras[0].roll, 0.0f);
  EXPECT_EQ(scene->cameras[0].targetPosition.x, 9.0f);
  EXPECT_EQ(scene->cameras[0].position.x, 0.0f);
}

TEST_F(LoadTest, FacesWithoutTexturesInAFileWithoutTextures) {
  T3DW_Scene s;
  T3DW_Object o = Triangle("T");
  // Mapping is scaled by the size of the face's texture. Without a texture there is no size, so
  // the corners stay 0 instead of becoming some multiple of 0.5.
  o.mapping = {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
  s.objects = {o};
  ASSERT_TRUE(Load(Save(s)));
  EXPECT_EQ(scene->objects[0].faces[0].texture, nullptr);
  EXPECT_EQ(scene->objects[0].mapping[0].row, 0.0f);
  EXPECT_EQ(scene->objects[0].flags & T3D_TEXTURED, 0u);
}

TEST_F(LoadTest, MissingTextureGivesANullHandle) {
  T3DW_Scene s;
  s.textures = {"absent.tga"};
  T3DW_Object o = Triangle("T");
  o.faces[0].texture = 0;
  s.objects = {o};
  // A missing texture does not fail the load. The slot in the scene stays null, and the face that
  // refers to index 0 gets the same null, so code using faces must expect it.
  ASSERT_TRUE(Load(Save(s)));
  EXPECT_TRUE(log.contains("ERROR - Adding a texture: absent.tga"));
  EXPECT_EQ(scene->textures[0], nullptr);
  EXPECT_EQ(scene->objects[0].faces[0].texture, nullptr);
}

TEST_F(LoadTest, TextureDirectoryIsPrefixedWithOneBackslash) {
  std::filesystem::create_directory(dir.file("maps"));
  WriteTestTga(dir.file("maps/w.tga"), 2, 2, 3);
  T3DW_Scene s;
  s.textures = {"w.tga"};
  std::string name = Save(s);
  for (const char* directory : {"maps", "maps\\"}) {
    // The previous scene is destroyed by this assignment and gives up its texture slot before the
    // next load, which is why the name is found in entry 0 both times.
    scene = std::make_unique<T3DScene>();
    ASSERT_TRUE(scene->Load(name.c_str(), directory));
    ASSERT_NE(scene->textures[0], nullptr) << directory;
    EXPECT_STREQ(TEXTURE_Entries[0].name, "maps\\w.tga");
  }
}

// Samples carry no times of their own in the scene; the loader sets them to index times sample
// step, so with a step of 4 sample 1 is at 4 and sample 2 at 8. The frame count of 101 is separate
// from the 3 samples.
TEST_F(LoadTest, SampledTrackTimesFollowTheSampleStep) {
  T3DW_Scene s;
  s.sampleStep = 4;
  T3DW_Object o = Triangle("S");
  o.samples.resize(3);
  o.samples[2].position[0] = 8;
  s.objects = {o};
  ASSERT_TRUE(Load(Save(s)));
  const T3DObject& object = scene->objects[0];
  EXPECT_EQ(object.flags & (T3D_ANIMATED | T3D_SAMPLED), uint32_t{T3D_ANIMATED | T3D_SAMPLED});
  ASSERT_NE(object.sampledTrack, nullptr);
  EXPECT_EQ(object.sampledTrack->sampleCount, 3);
  EXPECT_EQ(object.sampledTrack->frameCount, 101);
  EXPECT_EQ(object.sampledTrack->positions[2].time, 8.0f);
  EXPECT_EQ(object.sampledTrack->scales[1].time, 4.0f);
  EXPECT_EQ(object.sampledTrack->positions[2].position.x, 8.0f);
  EXPECT_EQ(object.sampledTrack->rotations[0].rotation.w, 1.0f);
}

// Baking applies the static matrix to the vertices themselves and then brings the planes and the
// bounding sphere up to date: the triangle ends up in the plane z = 5, hence the distance 5. The
// result points into the scene's own array and is not a copy.
TEST_F(LoadTest, BakeObjectMovesVerticesAndPaintsFaces) {
  T3DW_Scene s;
  T3DW_Object o = Triangle("B");
  const float turn[12] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 5};  // quarter turn about z, then (10, 0, 5)
  std::copy(turn, turn + 12, o.matrix);
  s.objects = {o};
  ASSERT_TRUE(Load(Save(s)));
  T3DObject* baked = scene->BakeObject(0, 0x12, 0x34, 0x56);
  ASSERT_EQ(baked, &scene->objects[0]);
  EXPECT_EQ(baked->vertices[1].x, 10.0f);  // (1, 0, 0) -> (0, 1, 0) + (10, 0, 5)
  EXPECT_EQ(baked->vertices[1].y, 1.0f);
  EXPECT_EQ(baked->vertices[1].z, 5.0f);
  // The three colour arguments are packed with the first one highest: 0x12, 0x34, 0x56 become
  // 0x123456.
  EXPECT_EQ(baked->faces[0].colour, 0x123456u);
  EXPECT_NEAR(baked->facePlanes[0].normal.z, 1, 1e-4f);
  EXPECT_NEAR(baked->facePlanes[0].distance, 5, 1e-3f);
  EXPECT_EQ(baked->boundingSphere.centre.z, 5.0f);
  // The scene has one object, so index 1 is the first one out of range and must give null and a
  // log line.
  EXPECT_EQ(scene->BakeObject(1, 0, 0, 0), nullptr);
  EXPECT_TRUE(log.contains("ERROR - Could not get object 1"));
}

TEST_F(LoadTest, CenterObjectCentresTheBoundingBox) {
  T3DW_Scene s;
  T3DW_Object o = Triangle("C");
  // The box runs from (2, 4, -6) to (4, 10, -2), so its centre is (3, 7, -4). Vertex 0 becomes (2
  // - 3, 4 - 7) = (-1, -3) in x and y, and z of vertex 1 becomes -2 + 4 = 2. The mean of the
  // vertices has a y of about 6.3, so the check on y tells the two centres apart.
  o.vertices = {{2, 4, -6}, {4, 10, -2}, {3, 5, -4}};
  s.objects = {o};
  ASSERT_TRUE(Load(Save(s)));
  T3DObject* object = scene->GetObject("c");
  Sphere before = object->boundingSphere;
  scene->CenterObject(object);
  EXPECT_EQ(object->vertices[0].x, -1.0f);
  EXPECT_EQ(object->vertices[0].y, -3.0f);
  EXPECT_EQ(object->vertices[1].z, 2.0f);
  EXPECT_EQ(object->boundingSphere.centre.x, before.centre.x);  // not updated
  // A null object, as GetObject returns for an unknown name, must be accepted without a crash.
  scene->CenterObject(nullptr);
}

TEST_F(LoadTest, WriterRefusesScenesThatBreakTheRules) {
  struct Case {
    const char* what;
    void (*spoil)(T3DW_Scene&);
  };
  // Each case breaks one rule in a scene of two triangles and a light. Object 1 exists, so the
  // first case fails on order and not on range; vertex 3 is one past the three of a triangle; and
  // two keys at the same time 5 show that key times must strictly increase.
  const Case cases[] = {
      {"parent after child", [](T3DW_Scene& s) { s.objects[0].parent = 1; }},
      {"face vertex", [](T3DW_Scene& s) { s.objects[0].faces[0].c = 3; }},
      {"face texture", [](T3DW_Scene& s) { s.objects[0].faces[0].texture = 0; }},
      {"long name", [](T3DW_Scene& s) { s.objects[0].name = std::string(32, 'n'); }},
      {"keys out of order", [](T3DW_Scene& s) { s.objects[0].positionTrack = {VertexKey(5, 0), VertexKey(5, 1)}; }},
      {"one sample", [](T3DW_Scene& s) { s.objects[0].samples.resize(1); }},
      {"zero fps", [](T3DW_Scene& s) { s.framesPerSecond = 0; }},
      {"empty string", [](T3DW_Scene& s) { s.lights[0].strings = {""}; }},
  };
  for (const Case& c : cases) {
    T3DW_Scene s;
    s.objects = {Triangle("A"), Triangle("B")};
    // The scene needs a light for the last case to spoil.
    s.lights.resize(1);
    c.spoil(s);
    EXPECT_NE(T3DW_Check(s), "") << c.what;
  }
  // The counterpart to the cases above: a parent that comes before its child passes the check.
  T3DW_Scene fine;
  fine.objects = {Triangle("A"), Triangle("B", 0)};
  EXPECT_EQ(T3DW_Check(fine), "");
}

}  // namespace

// The CPU renderer draws what ImGui's OpenGL 3 backend draws. The same frames, the real home
// screen and CBT player at 1366 × 768 and a sheet of ImGui's own widgets and shapes, are drawn
// once by the backend into an offscreen framebuffer of a hidden GLFW window (Mesa's llvmpipe
// under Xvfb) and read back, once by the renderer, and compared pixel by pixel.
//
// Tolerance: a pixel matches when no channel differs by more than PIXEL_TOLERANCE steps (of 255),
// and at most MAX_OUTLIERS pixels of a picture may differ more. The renderer copies llvmpipe's
// coverage rule and 8-bit blend arithmetic, so solid shapes and glyphs agree to the bit; what
// remains is what llvmpipe interpolates in its own floating-point order, the colour across
// anti-aliased fringes and the bilinear weights of scaled pictures: a value that lands near half
// a step rounds the other way, one step off. Measured with Mesa 22.3: 0.07–0.4 % of the pixels of
// the screens and 2 % of the sheet (its scaled pictures) one step off, a handful two, none more.
// MAX_OUTLIERS leaves room for a driver that breaks a tie at an edge the other way on a few
// single pixels; a wrong blend, a lost or shifted clip rectangle, a glyph one pixel off or a
// missing shape of a few pixels differ by far more, on far more pixels.
//
// TAVROSEL_RENDER_DUMP=<folder> writes both pictures of every comparison there (PPM).

// The GL declarations with their prototypes, from the system headers (as for the backend,
// third_party/imgui_gl_prelude.h): before GLFW's header, which would include them without.
#define GL_GLEXT_PROTOTYPES 1
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "testing/scoped_env.h"
#include "testing/screen_scene.h"
#include "ui/fonts.h"
#include "ui/soft_renderer.h"

namespace tavrosel::testing {
namespace {

constexpr int WIDTH = 1366;
constexpr int HEIGHT = 768;
// The window shell's clear colour.
const ImVec4 CLEAR(0.06f, 0.09f, 0.16f, 1.0f);

constexpr int PIXEL_TOLERANCE = 2;
constexpr std::int64_t MAX_OUTLIERS = 16;

using Picture = std::vector<std::uint32_t>; // 0xAARRGGBB, rows from the top

// A GL 3.0 context as the window shell asks for, drawing into a framebuffer object (the window
// stays hidden; its own framebuffer is never read).
class GlTarget {
public:
    bool open(int width, int height) {
        width_ = width;
        height_ = height;
        if (glfwInit() != GLFW_TRUE) {
            return false;
        }
        glfwDefaultWindowHints(); // hints outlive the windows they were set for
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        window_ = glfwCreateWindow(64, 64, "gl-match", nullptr, nullptr);
        if (window_ == nullptr) {
            return false;
        }
        glfwMakeContextCurrent(window_);
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    ~GlTarget() {
        if (window_ != nullptr) {
            glDeleteRenderbuffers(1, &colour_);
            glDeleteFramebuffers(1, &fbo_);
            glfwDestroyWindow(window_);
        }
        // GLFW is not terminated: Mesa would unload its driver, and what the driver still holds
        // would show up as leaks under the sanitizers (as in the window shell).
    }

    [[nodiscard]] std::string renderer() const {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return name != nullptr ? name : "";
    }

    Picture draw(ImDrawData* data) const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, width_, height_);
        glClearColor(CLEAR.x, CLEAR.y, CLEAR.z, CLEAR.w);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        Picture bottom_up(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bottom_up.data());
        Picture picture(bottom_up.size());
        for (int y = 0; y < height_; ++y) {
            std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(height_ - 1 - y) * width_,
                        width_, picture.begin() + static_cast<std::ptrdiff_t>(y) * width_);
        }
        return picture;
    }

private:
    GLFWwindow* window_ = nullptr;
    GLuint fbo_ = 0;
    GLuint colour_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct Comparison {
    std::int64_t outliers = 0;  // pixels beyond PIXEL_TOLERANCE
    std::int64_t differing = 0; // pixels not equal at all
    int max_channel = 0;
    int first_x = -1;
    int first_y = -1;
};

Comparison compare(const Picture& a, const Picture& b, int width) {
    Comparison c;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int da = static_cast<int>((a[i] >> shift) & 0xff);
            const int db = static_cast<int>((b[i] >> shift) & 0xff);
            worst = std::max(worst, std::abs(da - db));
        }
        if (worst > 0) {
            ++c.differing;
        }
        if (worst > PIXEL_TOLERANCE) {
            if (c.outliers == 0) {
                c.first_x = static_cast<int>(i % static_cast<std::size_t>(width));
                c.first_y = static_cast<int>(i / static_cast<std::size_t>(width));
            }
            ++c.outliers;
        }
        c.max_channel = std::max(c.max_channel, worst);
    }
    return c;
}

void write_ppm(const std::string& path, const Picture& p, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (std::uint32_t px : p) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                      static_cast<unsigned char>(px >> 8),
                                      static_cast<unsigned char>(px)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// One ImGui context at the test size with both renderers on it.
class GlMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (this program runs under Xvfb from ctest)";
        }
        env_.set("LOCALAPPDATA", data_.str());
        ASSERT_TRUE(gl_.open(WIDTH, HEIGHT)) << "no OpenGL 3 offscreen framebuffer";
        RecordProperty("gl_renderer", gl_.renderer());
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(WIDTH, HEIGHT);
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
        gl_ready_ = true;
        canvas_pixels_.assign(static_cast<std::size_t>(WIDTH) * HEIGHT, 0);
    }

    void TearDown() override {
        if (gl_ready_) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (context_ != nullptr) {
            ImGui::DestroyContext(context_);
        }
    }

    // Before NewFrame: the GL backend makes its texture from the (new) atlas, then the renderer
    // takes the same atlas under the id the backend gave it.
    void prepare(bool rebaked) {
        if (rebaked && fonts_uploaded_) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        fonts_uploaded_ = true;
        if (rebaked || !soft_has_fonts_) {
            ASSERT_TRUE(soft_.set_font_atlas(*ImGui::GetIO().Fonts));
            soft_has_fonts_ = true;
        }
    }

    // Both pictures of the draw data of the frame just rendered, compared.
    void expect_same_picture(const std::string& name) {
        SCOPED_TRACE(name);
        ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        const Picture gl = gl_.draw(data);
        // One canvas through the test, as the presenter keeps it: after the first picture only
        // the changed regions are drawn, and the canvas must still show the whole frame.
        platform::Canvas canvas{canvas_pixels_.data(), WIDTH, HEIGHT, WIDTH, !canvas_drawn_};
        (void)soft_.render(*data, canvas);
        canvas_drawn_ = true;
        EXPECT_EQ(soft_.stats().skipped_commands, 0);
        const Comparison c = compare(gl, canvas_pixels_, WIDTH);
        EXPECT_LE(c.outliers, MAX_OUTLIERS)
            << c.outliers << " pixels differ by more than " << PIXEL_TOLERANCE
            << " (largest difference " << c.max_channel << ", first at " << c.first_x << ","
            << c.first_y << "); " << c.differing << " differ at all";
        RecordProperty(name + "_differing", static_cast<int>(c.differing));
        RecordProperty(name + "_outliers", static_cast<int>(c.outliers));
        if (const char* dir = std::getenv("TAVROSEL_RENDER_DUMP")) {
            write_ppm(std::string(dir) + "/" + name + "-gl.ppm", gl, WIDTH, HEIGHT);
            write_ppm(std::string(dir) + "/" + name + "-soft.ppm", canvas_pixels_, WIDTH, HEIGHT);
        }
    }

    TempDir data_;
    ScopedEnv env_;
    GlTarget gl_;
    ImGuiContext* context_ = nullptr;
    bool gl_ready_ = false;
    bool fonts_uploaded_ = false;
    bool soft_has_fonts_ = false;
    bool canvas_drawn_ = false;
    ui::SoftRenderer soft_{ui::SoftRendererOptions{CLEAR, true}};
    Picture canvas_pixels_;
};

TEST_F(GlMatchTest, HomeScreenMatchesTheGlPicture) {
    auto scene = ScreenScene::home();
    const auto step = [&](float x, float y) {
        scene->frame(x, y, 16, [&](bool rebaked) { prepare(rebaked); });
    };
    step(-100, -100);
    step(-100, -100);
    expect_same_picture("home");
    // Hover looks: across the page, on the tiles and buttons of the cards.
    for (int i = 0; i < 3; ++i) {
        step(300.0f + 250.0f * static_cast<float>(i), 330.0f + 90.0f * static_cast<float>(i));
        step(300.0f + 250.0f * static_cast<float>(i), 330.0f + 90.0f * static_cast<float>(i));
        expect_same_picture("home-hover-" + std::to_string(i));
    }
}

TEST_F(GlMatchTest, CbtPlayerMatchesTheGlPicture) {
    auto scene = ScreenScene::player(30);
    const auto step = [&](float x, float y) {
        scene->frame(x, y, 16, [&](bool rebaked) { prepare(rebaked); });
    };
    // One question of each answer type: choices, several choices, statements, matching, a short
    // and a long answer.
    for (std::size_t q = 0; q < 6; ++q) {
        scene->session()->select_question(q);
        step(700, 420);
        step(700, 420);
        expect_same_picture("player-" + std::to_string(q));
    }
}

// ImGui's own widgets and the draw list's shapes that the screens use rarely or not yet: thin
// and thick lines at angles, circles, gradients, curves, a scaled picture of the atlas (read with
// bilinear filtering) and scaled text.
void draw_sheet() {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(WIDTH - 40.0f, HEIGHT - 40.0f));
    ImGui::Begin("Lembar", nullptr, ImGuiWindowFlags_NoSavedSettings);
    static bool check = true;
    static int radio = 1;
    static float slider = 0.37f;
    static char text[64] = "Teks isian";
    ImGui::Text("Tombol, kotak centang, pilihan, geser, isian:");
    ImGui::Button("Tombol");
    ImGui::SameLine();
    ImGui::Checkbox("Centang", &check);
    ImGui::SameLine();
    ImGui::RadioButton("Satu", &radio, 0);
    ImGui::SameLine();
    ImGui::RadioButton("Dua", &radio, 1);
    ImGui::SliderFloat("Geser", &slider, 0.0f, 1.0f);
    ImGui::InputText("Isian", text, sizeof text);
    ImGui::ProgressBar(0.62f, ImVec2(300, 0));
    ImGui::Separator();
    ImGui::SetWindowFontScale(1.37f);
    ImGui::Text("Teks diperbesar 1,37 kali: glyph dibaca dengan filter bilinear.");
    ImGui::SetWindowFontScale(1.0f);
    // Clipped: a child region narrower than its text, and a disc cut by a clip rectangle.
    ImGui::BeginChild("potong", ImVec2(260, 40), true);
    ImGui::Text("Baris ini lebih panjang daripada wilayahnya dan terpotong di tepi kanan.");
    ImGui::EndChild();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    for (int i = 0; i < 8; ++i) {
        const float t = 0.5f + static_cast<float>(i) * 0.75f;
        const float x = o.x + 20.0f + static_cast<float>(i) * 40.0f;
        dl->AddLine(ImVec2(x, o.y + 10), ImVec2(x + 25, o.y + 120), IM_COL32(20, 40, 200, 255), t);
    }
    dl->AddLine(ImVec2(o.x + 20, o.y + 140), ImVec2(o.x + 330, o.y + 150),
                IM_COL32(200, 30, 30, 200), 1.0f);
    dl->AddCircle(ImVec2(o.x + 420, o.y + 70), 50, IM_COL32(15, 30, 54, 255), 0, 2.5f);
    dl->AddCircleFilled(ImVec2(o.x + 540, o.y + 70), 40, IM_COL32(79, 70, 229, 160));
    dl->AddTriangleFilled(ImVec2(o.x + 600, o.y + 130), ImVec2(o.x + 660, o.y + 10),
                          ImVec2(o.x + 700, o.y + 110), IM_COL32(22, 163, 74, 255));
    dl->AddRectFilledMultiColor(ImVec2(o.x + 720, o.y + 10), ImVec2(o.x + 880, o.y + 130),
                                IM_COL32(255, 0, 0, 255), IM_COL32(0, 255, 0, 255),
                                IM_COL32(0, 0, 255, 128), IM_COL32(255, 255, 255, 0));
    dl->AddRect(ImVec2(o.x + 900, o.y + 10), ImVec2(o.x + 1000, o.y + 130),
                IM_COL32(220, 38, 38, 255), 12.0f, 0, 2.5f);
    dl->AddBezierCubic(ImVec2(o.x + 1020, o.y + 130), ImVec2(o.x + 1050, o.y - 40),
                       ImVec2(o.x + 1150, o.y + 200), ImVec2(o.x + 1250, o.y + 20),
                       IM_COL32(0, 83, 125, 255), 3.0f);
    dl->PushClipRect(ImVec2(o.x + 1100, o.y + 180), ImVec2(o.x + 1230, o.y + 300), true);
    dl->AddCircleFilled(ImVec2(o.x + 1120, o.y + 300), 110, IM_COL32(234, 88, 12, 255));
    dl->PopClipRect();
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    dl->AddImage(atlas, ImVec2(o.x + 20, o.y + 170), ImVec2(o.x + 620, o.y + 420), ImVec2(0, 0),
                 ImVec2(0.37f, 0.21f), IM_COL32(200, 220, 255, 255));
    dl->AddImage(atlas, ImVec2(o.x + 640.3f, o.y + 170.6f), ImVec2(o.x + 900.3f, o.y + 300.6f),
                 ImVec2(0, 0), ImVec2(0.1f, 0.05f), IM_COL32(255, 255, 255, 255));
    ImGui::End();
}

TEST_F(GlMatchTest, WidgetAndShapeSheetMatchesTheGlPicture) {
    ImGuiIO& io = ImGui::GetIO();
    for (int frame = 0; frame < 3; ++frame) {
        const bool rebaked = ui::build_fonts(*io.Fonts, 1.0f);
        prepare(rebaked);
        io.MousePos = ImVec2(80, 95); // over the button
        ImGui::NewFrame();
        draw_sheet();
        ImGui::Render();
    }
    expect_same_picture("sheet");
}

} // namespace
} // namespace tavrosel::testing

// window_floor: the smallest program of the client's kind, for bench/run's Windows figures: a
// GLFW window with an OpenGL 3 context and ImGui drawing one line of text, built the same way as
// the client (static, the same libraries), and nothing else: no fonts of ours, no runtime, no
// network. Like the client it writes TAVROSEL_FIRST_FRAME_FILE at its first presented frame, then
// keeps drawing until it is closed or ended.

#include <cstdio>
#include <cstdlib>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

int main() {
    if (glfwInit() != GLFW_TRUE) {
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(1120, 720, "Window Floor", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    bool first = true;
    while (glfwWindowShouldClose(window) == 0) {
        glfwWaitEventsTimeout(0.25);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("floor");
        ImGui::TextUnformatted("Tavrosel Exam Browser");
        ImGui::End();
        ImGui::Render();
        int w = 0;
        int h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.06f, 0.09f, 0.16f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (first) {
            first = false;
            if (const char* path = std::getenv("TAVROSEL_FIRST_FRAME_FILE")) {
                if (std::FILE* f = std::fopen(path, "w")) {
                    std::fputs("first_frame\n", f);
                    std::fclose(f);
                }
            }
        }
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwTerminate();
    return 0;
}

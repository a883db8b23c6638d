// The anchor of the first-frame benchmark: the least a window of this toolkit does before
// its first frame is on screen. GLFW window (OpenGL 3.3 core, the program's default size),
// an ImGui context with the toolkit's default font, one text drawn, buffers swapped. Then
// it writes the file named by its argument and waits until it is closed or ended.
// The window has a size and place of its own: the toolkit keeps a window that sizes itself
// hidden in its first frame, and a first frame that draws nothing would spare the anchor
// what every frame on screen costs the software renderer (its shaders built at the first
// draw, the triangles rasterised). A first frame without a vertex ends the anchor with an
// error rather than pass for one.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || !glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1440, 880, "first frame", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    bool marked = false;
    while (!glfwWindowShouldClose(window)) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(240, 80));
        ImGui::Begin("window");
        ImGui::TextUnformatted("first frame");
        ImGui::End();
        ImGui::Render();
        if (!marked && ImGui::GetDrawData()->TotalVtxCount == 0) {
            std::fprintf(stderr, "the first frame draws nothing\n");
            return 1;
        }
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (!marked) {
            marked = true;
            const std::string tmp = std::string(argv[1]) + ".tmp";
            std::ofstream(tmp) << "1\n";
            std::filesystem::rename(tmp, argv[1]);
        }
        glfwWaitEvents();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

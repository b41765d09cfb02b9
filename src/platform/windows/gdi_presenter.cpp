// The CPU-drawn frame on Windows: the canvas is a top-down 32-bit DIB section selected into a
// memory DC, and each changed region goes to the window with BitBlt; or, with shared memory off,
// a plain buffer sent with StretchDIBits (one copy per region, as XPutImage on X11).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <windows.h>

#include "platform/frame_presenter.h"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/windows/wide.h"

namespace tavrosel::platform {

namespace {

// A top-down (negative height) 32-bit BI_RGB bitmap: bytes B, G, R, x per pixel, rows from the
// top, which is the canvas layout.
BITMAPINFO canvas_bitmap_info(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

class GdiPresenter final : public FramePresenter {
public:
    GdiPresenter(HWND window, bool shared) : window_(window), shared_(shared) {}

    ~GdiPresenter() override { release(); }

    GdiPresenter(const GdiPresenter&) = delete;
    GdiPresenter& operator=(const GdiPresenter&) = delete;

    Result<Canvas> canvas(int width, int height) override {
        if (width <= 0 || height <= 0) {
            return Error{"Ukuran gambar jendela tidak sah: " + std::to_string(width) + " × " +
                         std::to_string(height) + "."};
        }
        if (pixels_ != nullptr && width == width_ && height == height_) {
            // GDI may still hold a BitBlt from the DIB in its batch; the pixels are ours to
            // write only once it has run.
            GdiFlush();
            return view(false);
        }
        release();
        if (shared_ && !make_section(width, height)) {
            shared_ = false; // no DIB section to be had (out of GDI memory): copy from now on
        }
        if (!shared_ && !make_buffer(width, height)) {
            return Error{"Gagal menyiapkan gambar jendela " + std::to_string(width) + " × " +
                         std::to_string(height) + "."};
        }
        width_ = width;
        height_ = height;
        return view(true);
    }

    Status present(std::span<const PixelRect> regions) override {
        if (pixels_ == nullptr) {
            return Error{"Belum ada gambar untuk ditampilkan."};
        }
        HDC target = GetDC(window_);
        if (target == nullptr) {
            return Error{"Jendela tidak memberi konteks gambar: " + windows::last_error_text()};
        }
        bool ok = true;
        const BITMAPINFO info = canvas_bitmap_info(width_, height_);
        for (const PixelRect& r : regions) {
            const int x0 = std::max(r.x, 0);
            const int y0 = std::max(r.y, 0);
            const int x1 = std::min(r.x + r.width, width_);
            const int y1 = std::min(r.y + r.height, height_);
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            if (shared_) {
                ok = BitBlt(target, x0, y0, x1 - x0, y1 - y0, memory_dc_, x0, y0, SRCCOPY) != 0 &&
                     ok;
            } else {
                // The source rectangle of a top-down DIB is counted from its top row.
                ok = StretchDIBits(target, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0,
                                   pixels_, &info, DIB_RGB_COLORS, SRCCOPY) != 0 &&
                     ok;
            }
        }
        ReleaseDC(window_, target);
        if (!ok) {
            return Error{"Windows menolak gambar jendela."};
        }
        return {};
    }

    [[nodiscard]] PresentMethod method() const override {
        return shared_ ? PresentMethod::SharedMemory : PresentMethod::Copy;
    }

private:
    [[nodiscard]] Canvas view(bool fresh) const {
        Canvas c;
        c.pixels = pixels_;
        c.width = width_;
        c.height = height_;
        c.stride = width_; // 32-bit rows are always DWORD-aligned
        c.fresh = fresh;
        return c;
    }

    bool make_section(int width, int height) {
        HDC screen = GetDC(window_);
        if (screen == nullptr) {
            return false;
        }
        memory_dc_ = CreateCompatibleDC(screen);
        ReleaseDC(window_, screen);
        if (memory_dc_ == nullptr) {
            return false;
        }
        const BITMAPINFO info = canvas_bitmap_info(width, height);
        void* bits = nullptr;
        section_ = CreateDIBSection(memory_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (section_ == nullptr || bits == nullptr) {
            release();
            return false;
        }
        previous_bitmap_ = SelectObject(memory_dc_, section_);
        pixels_ = static_cast<std::uint32_t*>(bits);
        return true;
    }

    bool make_buffer(int width, int height) {
        const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        buffer_.reset(new (std::nothrow) std::uint32_t[count]);
        pixels_ = buffer_.get();
        return pixels_ != nullptr;
    }

    void release() {
        if (memory_dc_ != nullptr) {
            if (previous_bitmap_ != nullptr) {
                SelectObject(memory_dc_, previous_bitmap_);
            }
            DeleteDC(memory_dc_);
        }
        if (section_ != nullptr) {
            DeleteObject(section_);
        }
        memory_dc_ = nullptr;
        section_ = nullptr;
        previous_bitmap_ = nullptr;
        buffer_.reset();
        pixels_ = nullptr;
        width_ = 0;
        height_ = 0;
    }

    HWND window_;
    bool shared_;
    HDC memory_dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_bitmap_ = nullptr;
    std::unique_ptr<std::uint32_t[]> buffer_;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace

Result<std::unique_ptr<FramePresenter>> open_frame_presenter(GLFWwindow* window,
                                                             const PresenterOptions& options) {
    HWND hwnd = window != nullptr ? glfwGetWin32Window(window) : nullptr;
    if (hwnd == nullptr || IsWindow(hwnd) == FALSE) {
        return Error{"Jendela tidak terhubung ke Windows."};
    }
    // A DIB section is converted to any display format by GDI itself (a 16-bit Remote Desktop
    // session too), so nothing here depends on the display's depth.
    return std::unique_ptr<FramePresenter>(
        std::make_unique<GdiPresenter>(hwnd, options.allow_shared_memory));
}

} // namespace tavrosel::platform

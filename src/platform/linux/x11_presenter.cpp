// The CPU-drawn frame on X11: the canvas is an XImage in MIT-SHM shared memory, put with
// XShmPutImage, or, where the server cannot reach the client's memory (a remote display, no
// MIT-SHM), a client-side XImage sent with XPutImage.

#include "platform/frame_presenter.h"

// Xlib defines Status as a macro for int: the interface above must be read before it, and the
// macro goes once the X headers are in, so that Status below is ours.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/linux/x11_error_trap.h"

#undef Status

// GLFW's native access. Its own header (glfw3native.h) pulls in the Xrandr headers, which nothing
// else here needs; the two functions are exported by libglfw as declared.
extern "C" {
Display* glfwGetX11Display(void);            // NOLINT(readability-identifier-naming)
Window glfwGetX11Window(GLFWwindow* window); // NOLINT(readability-identifier-naming)
}

namespace tavrosel::platform {

namespace {

// The canvas is 0xAARRGGBB numbers, which is an X11 LSBFirst ZPixmap only on a little-endian
// machine (every machine the client runs on).
static_assert(std::endian::native == std::endian::little, "the canvas layout assumes LSBFirst");

constexpr unsigned long RED_MASK = 0xff0000;
constexpr unsigned long GREEN_MASK = 0x00ff00;
constexpr unsigned long BLUE_MASK = 0x0000ff;

// 32 bits per pixel in ZPixmap images of `depth` on this display.
bool pixmap_is_32_bit(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) {
            found = formats[i].bits_per_pixel == 32;
        }
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return found;
}

class X11Presenter final : public FramePresenter {
public:
    X11Presenter(Display* display, Window window, Visual* visual, int depth, bool shared)
        : display_(display), window_(window), visual_(visual), depth_(depth), shared_(shared) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
    }

    ~X11Presenter() override {
        release();
        XFreeGC(display_, gc_);
    }

    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    Result<Canvas> canvas(int width, int height) override {
        if (width <= 0 || height <= 0) {
            return Error{"Ukuran gambar jendela tidak sah: " + std::to_string(width) + " × " +
                         std::to_string(height) + "."};
        }
        if (image_ != nullptr && width == width_ && height == height_) {
            return view(false);
        }
        release();
        // A server that offers MIT-SHM can still refuse the segment (it runs on another machine):
        // from then on every frame is copied.
        if (shared_ && !make_shared(width, height)) {
            shared_ = false;
        }
        if (!shared_ && !make_copied(width, height)) {
            return Error{"Gagal menyiapkan gambar jendela " + std::to_string(width) + " × " +
                         std::to_string(height) + "."};
        }
        width_ = width;
        height_ = height;
        return view(true);
    }

    Status present(std::span<const PixelRect> regions) override {
        if (image_ == nullptr) {
            return Error{"Belum ada gambar untuk ditampilkan."};
        }
        // The trap's last sync also means the server has read the shared canvas before the next
        // frame is drawn into it.
        XErrorTrap trap(display_);
        for (const PixelRect& r : regions) {
            const int x0 = std::max(r.x, 0);
            const int y0 = std::max(r.y, 0);
            const int x1 = std::min(r.x + r.width, width_);
            const int y1 = std::min(r.y + r.height, height_);
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            const auto w = static_cast<unsigned>(x1 - x0);
            const auto h = static_cast<unsigned>(y1 - y0);
            if (shared_) {
                XShmPutImage(display_, window_, gc_, image_, x0, y0, x0, y0, w, h, False);
            } else {
                XPutImage(display_, window_, gc_, image_, x0, y0, x0, y0, w, h);
            }
        }
        if (trap.failed()) {
            return Error{"Server X menolak gambar jendela."};
        }
        return {};
    }

    [[nodiscard]] PresentMethod method() const override {
        return shared_ ? PresentMethod::SharedMemory : PresentMethod::Copy;
    }

private:
    [[nodiscard]] Canvas view(bool fresh) const {
        Canvas c;
        c.pixels = reinterpret_cast<std::uint32_t*>(image_->data);
        c.width = width_;
        c.height = height_;
        c.stride = image_->bytes_per_line / 4;
        c.fresh = fresh;
        return c;
    }

    bool make_shared(int width, int height) {
        XImage* image =
            XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                            &segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image == nullptr) {
            return false;
        }
        const auto bytes =
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        void* address = shmat(segment_.shmid, nullptr, 0);
        // shmat's documented failure value.
        if (address == reinterpret_cast<void*>(-1)) { // NOLINT(performance-no-int-to-ptr)
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            return false;
        }
        segment_.shmaddr = static_cast<char*>(address);
        image->data = segment_.shmaddr;
        segment_.readOnly = False;
        bool attached = false;
        {
            XErrorTrap trap(display_);
            XShmAttach(display_, &segment_);
            attached = !trap.failed();
        }
        // Marked for removal as soon as the server holds it: the segment then goes away with the
        // last detach, also when the client is killed. Left unmarked, a crash would leak it until
        // the machine restarts.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(segment_.shmaddr);
            XDestroyImage(image);
            return false;
        }
        image_ = image;
        return true;
    }

    bool make_copied(int width, int height) {
        const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        copied_ = std::make_unique<std::uint32_t[]>(pixels);
        XImage* image =
            XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                         reinterpret_cast<char*>(copied_.get()), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
        if (image == nullptr) {
            copied_.reset();
            return false;
        }
        // Our layout; Xlib swaps the bytes for a big-endian server.
        image->byte_order = LSBFirst;
        image_ = image;
        return true;
    }

    void release() {
        if (image_ == nullptr) {
            return;
        }
        if (shared_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
            XDestroyImage(image_); // frees the structure only: the pixels are the segment's
            shmdt(segment_.shmaddr);
            segment_ = {};
        } else {
            image_->data = nullptr; // ours, not Xlib's to free
            XDestroyImage(image_);
            copied_.reset();
        }
        image_ = nullptr;
        width_ = 0;
        height_ = 0;
    }

    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    bool shared_;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    std::unique_ptr<std::uint32_t[]> copied_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace

Result<std::unique_ptr<FramePresenter>> open_frame_presenter(GLFWwindow* window,
                                                             const PresenterOptions& options) {
    Display* display = window != nullptr ? glfwGetX11Display() : nullptr;
    const Window xwindow = display != nullptr ? glfwGetX11Window(window) : None;
    if (display == nullptr || xwindow == None) {
        return Error{"Jendela tidak terhubung ke layar X11."};
    }
    XWindowAttributes attributes{};
    bool readable = false;
    {
        XErrorTrap trap(display);
        readable = XGetWindowAttributes(display, xwindow, &attributes) != 0;
        readable = !trap.failed() && readable;
    }
    if (!readable) {
        return Error{"Jendela X11 tidak dapat dibaca."};
    }
    const Visual* visual = attributes.visual;
    const bool true_colour = visual != nullptr && visual->c_class == TrueColor &&
                             visual->red_mask == RED_MASK && visual->green_mask == GREEN_MASK &&
                             visual->blue_mask == BLUE_MASK;
    if (!true_colour || (attributes.depth != 24 && attributes.depth != 32) ||
        !pixmap_is_32_bit(display, attributes.depth)) {
        return Error{"Layar X11 tidak memakai warna 24-bit (kedalaman " +
                     std::to_string(attributes.depth) +
                     "); antarmuka tanpa OpenGL tidak dapat ditampilkan."};
    }
    const bool shared = options.allow_shared_memory && XShmQueryExtension(display) == True;
    return std::unique_ptr<FramePresenter>(std::make_unique<X11Presenter>(
        display, xwindow, attributes.visual, attributes.depth, shared));
}

} // namespace tavrosel::platform

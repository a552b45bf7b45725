#pragma once

#include <cstdint>
#include <memory>

// What the textures made from files hold decoded, as one total for the
// session: each texture is charged when the file's header has given its
// size, before anything decodes it, and gives its share back when it is
// deleted. Its device object comes and goes (idle release, device loss) and
// is made again from the file on the next draw, so the share stays for the
// texture's whole life. Main thread only, like the textures.
class QXTextureBudget {
public:
    // A share of the budget, given back when it goes.
    class Charge {
    public:
        Charge() = default;
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;
        ~Charge() { reset(); }

        uint64_t bytes() const { return mBytes; }
        void reset();

    private:
        friend class QXTextureBudget;
        Charge(std::shared_ptr<QXTextureBudget> budget, uint64_t bytes) : mBudget(std::move(budget)), mBytes(bytes) {}

        std::shared_ptr<QXTextureBudget> mBudget;
        uint64_t mBytes = 0;
    };

    explicit QXTextureBudget(uint64_t limit) : mLimit(limit) {}

    // A picture of width x height costs its 32-bit pixels twice: what the
    // device holds for it, and the copy on its way there (the decoded file
    // while it uploads, or the driver's own staging copy until the frame
    // that uploaded it is flushed). Measured: an 8,192 x 8,192 picture held
    // 256 MB once drawn and peaked at 525 MB.
    static uint64_t bytesFor(int width, int height);

    // Takes bytes from the budget: an empty charge, with nothing taken, when
    // they would pass the limit. `self` is the budget's own shared pointer,
    // which the charge keeps (textures may outlive the device).
    static Charge reserve(const std::shared_ptr<QXTextureBudget>& self, uint64_t bytes);

    uint64_t held() const { return mHeld; }
    uint64_t limit() const { return mLimit; }
    void setLimit(uint64_t limit) { mLimit = limit; }

private:
    uint64_t mHeld = 0;
    uint64_t mLimit;
};

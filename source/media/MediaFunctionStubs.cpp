// The executable's forwarders to the media libraries. Each function of
// MediaFunctionList.h is defined here under its own name (hidden, so the media
// libraries never bind to it) as one indirect jump through a slot. A slot
// first points at a resolver that loads the media module, fills every slot
// from it and goes on to the real function with the caller's registers as they
// were; the features load the module themselves first (MediaModule::load), so
// they can show their failure alert when it is missing. x86-64 only: elsewhere
// the executable links the media libraries as the tests do.

#include "foundation/MediaLibrary.h"
#include "foundation/MediaModule.h"
#include "media/MediaFunctionList.h"
#include "platform/Log.h"

#include <cstdlib>
#include <cstring>

// NAME: the forwarder. kivra_media_lazy_NAME: where its slot first points.
// kivra_media_slot_NAME: the slot.
#define KIVRA_MEDIA_FORWARDER(name)                                                                          \
    asm(".pushsection .text\n"                                                                               \
        ".globl " #name "\n"                                                                                 \
        ".hidden " #name "\n"                                                                                \
        ".type " #name ", @function\n" #name ":\n"                                                           \
        "    endbr64\n"                                                                                      \
        "    jmp *kivra_media_slot_" #name "(%rip)\n"                                                        \
        ".size " #name ", .-" #name "\n"                                                                     \
        ".type kivra_media_lazy_" #name ", @function\n"                                                      \
        "kivra_media_lazy_" #name ":\n"                                                                      \
        "    endbr64\n"                                                                                      \
        "    leaq kivra_media_slot_" #name "(%rip), %r11\n"                                                  \
        "    jmp kivra_media_resolve\n"                                                                      \
        ".size kivra_media_lazy_" #name ", .-kivra_media_lazy_" #name "\n"                                   \
        ".popsection\n"                                                                                      \
        ".pushsection .data.rel,\"aw\"\n"                                                                    \
        ".balign 8\n"                                                                                        \
        ".globl kivra_media_slot_" #name "\n"                                                                \
        ".hidden kivra_media_slot_" #name "\n"                                                               \
        "kivra_media_slot_" #name ":\n"                                                                      \
        "    .quad kivra_media_lazy_" #name "\n"                                                             \
        ".popsection\n");
KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_FORWARDER)

// The resolver: keeps the argument registers (and %al of a variadic call) and
// the slot's address in %r11 across the load, then jumps to what the slot now
// holds. The stack is 16-byte aligned at the call.
asm(".pushsection .text\n"
    ".type kivra_media_resolve, @function\n"
    "kivra_media_resolve:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    pushq %r11\n"
    "    subq $128, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    call kivra_media_load_or_end\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $128, %rsp\n"
    "    popq %r11\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %rbp\n"
    "    jmp *(%r11)\n"
    ".size kivra_media_resolve, .-kivra_media_resolve\n"
    ".popsection\n");

#define KIVRA_MEDIA_SLOT_DECLARATION(name)                                                                   \
    extern __attribute__((visibility("hidden"))) void* kivra_media_slot_##name;
extern "C" {
KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_SLOT_DECLARATION)
}

namespace {

#define KIVRA_MEDIA_SLOT_ADDRESS(name) &kivra_media_slot_##name,
void** const forwarderSlots[] = {KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_SLOT_ADDRESS)};

#define KIVRA_MEDIA_NAME(name) #name,
const char* const names[] = {KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_NAME)};

constexpr int slotCount = int(sizeof(forwarderSlots) / sizeof(forwarderSlots[0]));

bool install(const MediaLibrary& library, QString* error)
{
    if (library.functionCount() != slotCount) {
        *error = QStringLiteral("the module offers %1 media functions, this executable calls %2")
                     .arg(library.functionCount())
                     .arg(slotCount);
        return false;
    }
    const char* const* offered = library.functionNames();
    void* const* functions = library.functions();
    for (int i = 0; i < slotCount; ++i) {
        if (std::strcmp(offered[i], names[i]) != 0 || !functions[i]) {
            *error = QStringLiteral("the module offers %1 where this executable calls %2")
                         .arg(QLatin1String(offered[i]), QLatin1String(names[i]));
            return false;
        }
    }
    for (int i = 0; i < slotCount; ++i)
        __atomic_store_n(forwarderSlots[i], functions[i], __ATOMIC_RELEASE);
    return true;
}

[[maybe_unused]] const bool installerSet = (MediaModule::setInstaller(&install), true);

} // namespace

// A media call before any feature loaded the module.
extern "C" __attribute__((visibility("hidden"), used)) void kivra_media_load_or_end()
{
    if (MediaModule::load())
        return;
    Log::error(QStringLiteral("[media] a media function was called without its module: %1")
                   .arg(MediaModule::errorString()));
    Log::flush();
    std::abort();
}

// The C library's loader runs an executable with packed relative relocations
// only when it asks for the version GLIBC_ABI_DT_RELR of the C library, which
// the linkers that pack them by themselves add. Linked only where the linker
// does not: one reference to the version's own symbol makes it needed.

extern "C" char GLIBC_ABI_DT_RELR[];
__asm__(".symver GLIBC_ABI_DT_RELR,GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");

// Kept: the reference is what the loader needs, not the value.
[[gnu::used]] void* const volatile kivraRelrVersionMarker = GLIBC_ABI_DT_RELR;

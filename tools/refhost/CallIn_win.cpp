// The i686 host's misaligned call: the arguments are copied to an address 4 mod 16 below the
// caller's frame and the function is called from there. Runs on the calling thread.
#include "CallIn_win.h"

#if defined(__i386__)
// cdecl: function, arguments and count at 8, 12 and 16 bytes above the saved frame pointer.
asm(R"(
    .text
    .globl _CallMisaligned
    .def _CallMisaligned; .scl 2; .type 32; .endef
_CallMisaligned:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %edx
    movl %esp, %edi
    subl %edx, %edi
    subl $16, %edi
    andl $-16, %edi
    addl $4, %edi
    movl %edi, %esp
    cld
    rep movsl
    call *8(%ebp)
    leal -8(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
)");
#endif

# Thread-local data of the test program itself, in its native template (the
# program's C++ thread_local variables are emulated by GCC and live
# elsewhere): it follows the region reserved for images, so an image that
# overruns its block, or that is given the program's block without the
# reservation, overwrites it.
        .section .tls$,"dw"
        .p2align 3
program_thread_canary:
        .quad 0x0C0FFEE0DDBA11

        .text
        .globl ProgramThreadCanary
        .def ProgramThreadCanary; .scl 2; .type 32; .endef
ProgramThreadCanary:
        call canary_in_block
        movq (%rax), %rax
        ret

        .globl SetProgramThreadCanary
        .def SetProgramThreadCanary; .scl 2; .type 32; .endef
SetProgramThreadCanary:
        call canary_in_block
        movq %rcx, (%rax)
        ret

# The canary's address in the calling thread's block: the block at the
# program's index plus the canary's distance from the template's start. (A
# SECREL32 offset would do the same, but GNU ld 2.40 also emits a base
# relocation for it.)
canary_in_block:
        leaq program_thread_canary(%rip), %r8
        leaq _tls_start(%rip), %r9
        subq %r9, %r8
        movl _tls_index(%rip), %eax
        movq %gs:0x58, %rdx
        movq (%rdx,%rax,8), %rax
        addq %r8, %rax
        ret

; tarnwick_call_words(CallFrame* frame): calls frame->entry with the fifteen
; words of frame->words as its arguments and stores RAX and RDX back into the
; frame. C++ cannot read RDX after a call, hence these few instructions.
;
; CallFrame: entry at 0, words[15] at 8, rax at 128, rdx at 136.

_TEXT SEGMENT

tarnwick_call_words PROC FRAME
    push rbx
    .pushreg rbx
    sub rsp, 128
    .allocstack 128
    .endprolog
    mov rbx, rcx
    mov rax, [rbx + 40]
    mov [rsp + 32], rax
    mov rax, [rbx + 48]
    mov [rsp + 40], rax
    mov rax, [rbx + 56]
    mov [rsp + 48], rax
    mov rax, [rbx + 64]
    mov [rsp + 56], rax
    mov rax, [rbx + 72]
    mov [rsp + 64], rax
    mov rax, [rbx + 80]
    mov [rsp + 72], rax
    mov rax, [rbx + 88]
    mov [rsp + 80], rax
    mov rax, [rbx + 96]
    mov [rsp + 88], rax
    mov rax, [rbx + 104]
    mov [rsp + 96], rax
    mov rax, [rbx + 112]
    mov [rsp + 104], rax
    mov rax, [rbx + 120]
    mov [rsp + 112], rax
    mov rcx, [rbx + 8]
    mov rdx, [rbx + 16]
    mov r8, [rbx + 24]
    mov r9, [rbx + 32]
    call qword ptr [rbx]
    mov [rbx + 128], rax
    mov [rbx + 136], rdx
    add rsp, 128
    pop rbx
    ret
tarnwick_call_words ENDP

_TEXT ENDS

END

// Program entry of the DOS build: find our data segment, zero the bss, run QuibMain, end.
// DOS enters with CS:IP and SS:SP from the MZ header and DS = ES = our program segment prefix.
    .code16
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cli
    movw $__dgroup_para, %ax        // relocated by DOS: becomes the data segment
    movw %ax, %cs:__quib_dgroup
    movw %ax, %ss
    movl $__stack_top, %esp
    movw %es, %bx                   // program segment prefix
    movw %ax, %ds
    movw %ax, %es
    sti
    cld
    movw $__bss_start, %di
    movw $__bss_clear_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %bx, QuibPspSegment
    xorl %ebp, %ebp
    calll QuibMain
    movw $0x4c00, %ax
    int $0x21

    .globl __quib_dgroup
__quib_dgroup:
    .word 0

    // MZ relocation entries (segment, offset), read by tools/mzwrite.
    .section .mzreloc,"",@progbits
    .word 0, _start + 2

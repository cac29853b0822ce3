// Start-up of a part program. DOS (or the demo's runner) enters with CS:IP and SS:SP from
// the MZ header and DS = ES = the program segment prefix. Like a small-model C start-up,
// it gives back the memory beyond what the program needs (the runner hands a child all
// free memory), so the program's own DOS allocations can succeed.
    .code16
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cli
    movw $__dgroup_para, %ax        // relocated by DOS: becomes the data segment
    movw %ax, %cs:__quib_dgroup
    movw %ax, %ss
    movl $__stack_top, %esp
    sti
    cld
    movw %es, %dx                   // program segment prefix
    movw $__part_paragraphs, %bx
    movb $0x4a, %ah
    int $0x21
    movw %cs:__quib_dgroup, %ax
    movw %ax, %ds
    movw %ax, %es
    movw $__bss_start, %di
    movw $__bss_clear_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %dx, QuibPspSegment
    xorl %ebp, %ebp
    calll PartMain
    movw $0x4c00, %ax
    int $0x21

    .globl __quib_dgroup
__quib_dgroup:
    .word 0

    // MZ relocation entries (segment, offset), read by tools/mzwrite.
    .section .mzreloc,"",@progbits
    .word 0, _start + 2

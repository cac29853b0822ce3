// The mixer's inner loop for the DOS build; see mix_voice.h. Four output bytes per round,
// six instructions each (the read, the signed multiply, the remainder, the add with its
// carry into the ring, the fixed-point step), and three per round for the output offset and
// the count: 6.75 instructions per voice and byte.
//
// void MixRun(MixRunState* run /* AX */, uint16_t count /* DX */, uint16_t out /* CX */)
// In the loop: SI position, DL positionFrac, DH stepFrac, BP stepInt, CL volume,
// CH running remainder, DI output offset (GS = the ring), BX rounds left.
    .code16
    .section .text.MixRun,"ax",@progbits
    .globl MixRun
MixRun:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    pushw %ax
    movw %ax, %bx
    movw %cx, %di
    movw %dx, %cx               // count, until DX is free
    movw 0(%bx), %ax            // sampleSegment
    movw %ax, %fs
    movw 2(%bx), %si            // position
    movw 4(%bx), %bp            // stepInt
    movb 6(%bx), %dl            // positionFrac
    movb 7(%bx), %dh            // stepFrac
    movw %cx, %ax
    movb 8(%bx), %cl            // volume
    movb 9(%bx), %ch            // remainder
    // Rounds of four; the first round is entered at the byte that leaves count mod 4 in
    // it, with DI moved back so that the round's offsets 0..3 still meet `out`.
    movzwl %ax, %ebx
    addl $3, %ebx
    shrl $2, %ebx
    andw $3, %ax
    jz 20f
    cmpw $2, %ax
    jb 13f
    je 12f
    decw %di
    jmp 21f
12: subw $2, %di
    jmp 22f
13: subw $3, %di
    jmp 23f

.macro MIXBYTE at
    movb %fs:(%si), %al
    imulb %cl
    addb %al, %ch
    adcb %ah, %gs:\at(%di)
    addb %dh, %dl
    adcw %bp, %si
.endm

20: MIXBYTE 0
21: MIXBYTE 1
22: MIXBYTE 2
23: MIXBYTE 3
    addw $4, %di
    decw %bx
    jnz 20b

    popw %bx
    movw %si, 2(%bx)
    movb %dl, 6(%bx)
    movb %ch, 9(%bx)
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    retl

// The picture the closing stage carries in its own image: a segment of its own behind the
// code (768-byte palette, then 320 x 200 pixels), and the data segment's word that names it,
// relocated by the loader.
    .section .fardata,"aw",@progbits
WavePicture:
    .incbin WAVE_PICTURE_FILE

    .data
    .balign 2
    .globl WavePictureSegment
WavePictureSegment:
    .word __far_para

    .section .mzreloc,"",@progbits
    .word __dgroup_para, WavePictureSegment

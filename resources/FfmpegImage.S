/* The FFmpeg executable image, placed byte for byte in the program's read-only data.
   KELVANE_FFMPEG_IMAGE is the path of the image, given by the build. */
    .section .rodata
    .balign 64
    .global kelvane_ffmpeg_image_begin
kelvane_ffmpeg_image_begin:
    .incbin KELVANE_FFMPEG_IMAGE
    .global kelvane_ffmpeg_image_end
kelvane_ffmpeg_image_end:
    .section .note.GNU-stack,"",@progbits

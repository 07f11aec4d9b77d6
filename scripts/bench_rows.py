"""The comparison table of the benchmarks: each row is our work next to its
reference, both run by the same benchmark program. `ours`/`reference` name
the two Google Benchmark runs (full names), `once_*` the two works that the
program's `--once` mode runs for callgrind and its `--pair` mode times back to
back (A B B A). Shared by bench-ratios and instruction-ratios."""

ROWS = []


def row(label, program, ours, reference, once_ours, once_reference, goal, sample=None, counted=True):
    """A `goal` of None marks a row shown for comparison only. `sample` names the data of a compression row: the table shows our
    stream's size against the reference's beside the speed. `counted` is
    false where an instruction ratio means nothing (memory-bound rows against
    memset or memcpy, whose time is the memory's, not the instructions')."""
    ROWS.append(dict(label=label, program=program, ours=ours, reference=reference,
                     once_ours=once_ours, once_reference=once_reference, goal=goal, sample=sample,
                     counted=counted))


# Rasterizer and renderer.
# The reference writes the very bytes the fill writes (the triangle's spans,
# row by row, at the same addresses), so the ratio is the fill's own work: the
# edge walk and the span ends. One block of as many pixels, which touches fewer
# cache lines and makes one call, stays beside it for comparison.
row("opaque span fill vs memset of its spans, large triangle", "bench_render",
    "BM_LargeTriangle/entry:0/mmx:0/reference:0", "BM_MemsetSameSpans",
    "span-solid", "span-memset-spans", 1.5, counted=False)
row("opaque span fill vs one memset as large (comparison)", "bench_render",
    "BM_LargeTriangle/entry:0/mmx:0/reference:0", "BM_MemsetSamePixels",
    "span-solid", "span-memset", None, counted=False)
row("RENDER_Object pipeline 3 vs pipeline 1, 5000 faces", "bench_render",
    "BM_RenderObject/pipeline:3/zflags:0/distance:85", "BM_RenderObject/pipeline:1/zflags:0/distance:85",
    "render-pipeline3", "render-pipeline1", 1.5)

# Flip from Memory of a 400 x 300 frame into each display depth, against memcpy
# of the same 32-bit frame.
for depth in (24, 16, 15):
    row("Flip from Memory 400x300 at %d bpp vs memcpy" % depth, "bench_display",
        "FlipFromMemory/0/%d" % depth, "MemcpyFrame/0",
        "flip-400x300-%d" % depth, "memcpy-400x300", 2.0, counted=False)

# LZ_Decode of the archive's chunks against zlib's raw inflate of the same data.
for index, sample in enumerate(("text", "picture", "sources")):
    row("LZ decode vs raw inflate: %s" % sample, "bench_lz",
        "BM_LZ_Decode/%d" % index, "BM_Zlib_Inflate/%d" % index,
        "lz-" + sample, "inflate-" + sample, 1.0, sample=sample)

# The whole presentation of a 1920 x 1080 frame at 32 bits (FRAME_Present with
# the screen's hand-over), against memcpy of one such frame.
row("whole frame path 1920x1080x32 full screen vs memcpy", "bench_display",
    "WholeFramePath/size:1/windowed:0/sharing:1", "MemcpyFrame/1",
    "frame-1920x1080-full-screen", "memcpy-1920x1080", 2.0, counted=False)
row("whole frame path 1920x1080x32 windowed vs memcpy", "bench_display",
    "WholeFramePath/size:1/windowed:1/sharing:1", "MemcpyFrame/1",
    "frame-1920x1080-windowed", "memcpy-1920x1080", 2.0, counted=False)
# The same with the screen copied at every hand-over instead of shared: the
# plain path that the tests hold the shared one to, which no run of the intro
# takes (only the test hook turns sharing off); shown for comparison, to
# show what the sharing saves.
row("whole frame path 1920x1080x32 full screen, copied hand-over vs memcpy (comparison)", "bench_display",
    "WholeFramePath/size:1/windowed:0/sharing:0", "MemcpyFrame/1",
    "frame-1920x1080-full-screen-copied", "memcpy-1920x1080", None, counted=False)
row("whole frame path 1920x1080x32 windowed, copied hand-over vs memcpy (comparison)", "bench_display",
    "WholeFramePath/size:1/windowed:1/sharing:0", "MemcpyFrame/1",
    "frame-1920x1080-windowed-copied", "memcpy-1920x1080", None, counted=False)

# JPEG decoding against libjpeg-turbo's float transform without fancy
# upsampling (the same work), 24-bit output allocated inside on both sides.
for quality in (50, 75, 90):
    for subsampled in (1, 0):
        for width, height in ((400, 300), (1920, 1080)):
            name = "%dx%d-%s-q%d" % (width, height, "420" if subsampled else "444", quality)
            args = "w:%d/h:%d/420:%d/q:%d" % (width, height, subsampled, quality)
            row("JPEG %s vs libjpeg-turbo float" % name, "bench_image", "Ours/" + args, "TurboFloat/" + args,
                "jpeg-ours-" + name, "jpeg-turbo-" + name, 1.0)

# IMAGE_Load of a JPEG file at 32 bits against libjpeg-turbo reading the file
# straight to 32-bit pixels.
for width, height, subsampled, quality in ((400, 300, 1, 75), (1920, 1080, 1, 90), (1920, 1080, 0, 90)):
    name = "%dx%d-%s-q%d" % (width, height, "420" if subsampled else "444", quality)
    args = "w:%d/h:%d/420:%d/q:%d" % (width, height, subsampled, quality)
    row("IMAGE_Load(jpg, 32) %s vs libjpeg-turbo to 32-bit" % name, "bench_image", "LoadOurs/" + args,
        "LoadTurbo/" + args, "load-ours-" + name, "load-turbo-" + name, 1.0)

# GIF_Load of a 640 x 480 GIF against giflib reading the same file (DGifSlurp).
row("GIF_Load 640x480 vs giflib", "bench_image", "OursGif", "Giflib", "gif-ours", "gif-giflib", 0.8)

// Letting a picture element go of its decoded frame at once.

/**
 * A detached element keeps its own decoded frame (a 4096 x 4096 picture is 64 MiB) until the next
 * garbage collection, which an idle page may not have for long; without a source it has none.
 */
export function releaseImageElement(image: HTMLImageElement) {
  image.removeAttribute('src');
}

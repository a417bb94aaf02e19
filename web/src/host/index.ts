// The bottom layer: where the front end runs and its calls into the host.
export { invokeCommand, isDesktop, setHostFullscreen } from './bridge';

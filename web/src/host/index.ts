// The bottom layer: where the front end runs and its calls into the host.
export { wellFormedJson, wellFormedText } from './wellFormed';
export { desktopHost, guardHostLeave, invokeCommand, isDesktop, setHostFullscreen, type LeaveGuard } from './bridge';
export {
  CLOUD_SERVICE_URL,
  routeAllowed,
  sendServiceRequest,
  TELEMETRY_SERVICE_URL,
  type ServiceMethod,
  type ServiceName,
  type ServiceReply,
} from './services';

// The cloud service's endpoints as this client calls them, each naming the
// telemetry operation it is counted as. A request that no row names is counted
// by what its route and method say (the rules below), as it always was.
import type { ServiceMethod } from '../host';

export type CloudOperation =
  | 'login'
  | 'logout'
  | 'session'
  | 'project.list'
  | 'project.open'
  | 'project.save'
  | 'project.delete'
  | 'library.read'
  | 'library.write'
  | 'user.list'
  | 'user.create'
  | 'user.edit'
  | 'user.delete';

export interface CloudEndpoint {
  method: ServiceMethod;
  /** The route after "/api/" without its query; "{id}" stands for one segment. */
  path: string;
  operation: CloudOperation;
}

export const CLOUD_ENDPOINTS: readonly CloudEndpoint[] = Object.freeze([
  { method: 'POST', path: 'login', operation: 'login' },
  { method: 'GET', path: 'session', operation: 'session' },
  { method: 'DELETE', path: 'session', operation: 'logout' },
  { method: 'PUT', path: 'session/password', operation: 'session' },
  { method: 'GET', path: 'login-history', operation: 'session' },
  { method: 'GET', path: 'projects', operation: 'project.list' },
  { method: 'POST', path: 'projects', operation: 'project.save' },
  { method: 'GET', path: 'projects/{id}', operation: 'project.open' },
  { method: 'PUT', path: 'projects/{id}', operation: 'project.save' },
  { method: 'DELETE', path: 'projects/{id}', operation: 'project.delete' },
  { method: 'GET', path: 'library/saved', operation: 'library.read' },
  { method: 'PUT', path: 'library/saved', operation: 'library.write' },
  { method: 'GET', path: 'admin/users/directory', operation: 'user.list' },
  { method: 'POST', path: 'admin/users', operation: 'user.create' },
  { method: 'POST', path: 'admin/users/batch', operation: 'user.create' },
  { method: 'PUT', path: 'admin/users/batch-settings', operation: 'user.edit' },
  { method: 'PUT', path: 'admin/users/{id}', operation: 'user.edit' },
  { method: 'DELETE', path: 'admin/users/{id}', operation: 'user.delete' },
  { method: 'GET', path: 'users/{id}/ip-allowlist', operation: 'user.edit' },
  { method: 'PUT', path: 'users/{id}/ip-allowlist', operation: 'user.edit' },
] satisfies CloudEndpoint[]);

function matches(pattern: string, segments: readonly string[]): boolean {
  const parts = pattern.split('/');
  return parts.length === segments.length && parts.every((part, index) => (part === '{id}' ? segments[index] !== '' : part === segments[index]));
}

/** The endpoint a request calls: its route (after "/api/", query included) and method. */
export function cloudEndpoint(route: string, method: ServiceMethod): CloudEndpoint | undefined {
  const query = route.indexOf('?');
  const segments = (query < 0 ? route : route.slice(0, query)).split('/');
  return CLOUD_ENDPOINTS.find((endpoint) => endpoint.method === method && matches(endpoint.path, segments));
}

/** The operation a route and method are counted as, tested in this order; the last rule takes what is left. */
export function routeOperation(route: string, method: ServiceMethod): CloudOperation {
  if (route === 'login') return 'login';
  if (route === 'session') return method === 'DELETE' ? 'logout' : 'session';
  if (route === 'session/password' || route.startsWith('login-history')) return 'session';
  if (route.endsWith('/ip-allowlist')) return 'user.edit';
  if (route === 'library/saved') return method === 'GET' ? 'library.read' : 'library.write';
  if (route.startsWith('admin/users')) {
    if (method === 'GET') return 'user.list';
    if (method === 'POST') return 'user.create';
    if (method === 'DELETE') return 'user.delete';
    return 'user.edit';
  }
  if (method === 'GET') return route === 'projects' ? 'project.list' : 'project.open';
  if (method === 'DELETE') return 'project.delete';
  return 'project.save';
}

/** The telemetry operation name of a call: its endpoint's, else what the route rules give. */
export function cloudOperation(route: string, method: ServiceMethod): CloudOperation {
  return cloudEndpoint(route, method)?.operation ?? routeOperation(route, method);
}

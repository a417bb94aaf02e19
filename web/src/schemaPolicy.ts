// The desktop page's content policy forbids evaluating strings, so zod's
// compiled object parsers are never available there. Said before the first
// schema is built, zod skips its probe with `new Function`, which the page
// would otherwise pay for at start-up and report as a policy violation.
import { z } from 'zod';
import { isDesktop } from './host';

if (isDesktop) z.config({ jitless: true });

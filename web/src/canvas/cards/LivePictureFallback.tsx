// A picture the drawer could draw only live, while the cards cannot yet show
// one: it says it cannot be displayed.
import type { Ref } from 'react';
import { translate } from '../../i18n';
import type { LivePicture } from '../pictures/types';
import { PICTURE_STATE } from './pictureState';

export interface LivePictureFallbackProps {
  ref?: Ref<HTMLDivElement>;
  picture: LivePicture;
  title: string;
}

export function LivePictureFallback({ ref }: LivePictureFallbackProps) {
  return (
    <div ref={ref} className="image-placeholder" data-picture={PICTURE_STATE.live}>
      {translate('无法显示图片')}
    </div>
  );
}

import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { BrushCleaning, FolderOpen, Link2, Paperclip } from 'lucide-react';
import { invokeCommand, isDesktop } from '../../host';
import { currentLanguage, translate, useLanguage } from '../../i18n';
import { classifyLink, imageMimeType, type ImageReference } from '../../model/links';
import { IconButton } from '../../ui/IconButton';
import { useImageContext } from './imageContext';
import { buildImageReference, UNEMBED_NEEDS_LINK_MESSAGE, UNSUPPORTED_FILE_MESSAGE } from './imageReference';
import './cards.css';
import './image.css';

export interface ImageEditorProps {
  value?: ImageReference;
  onChange: (reference: ImageReference | undefined) => void;
}

type Operation = (signal: AbortSignal) => Promise<ImageReference | undefined>;

/** The image form of the properties panel. */
export function ImageEditor({ value, onChange }: ImageEditorProps) {
  useLanguage();
  const { projectPath, browserFiles, bindBrowserImage, reportError } = useImageContext();
  const [field, setField] = useState(value?.path ?? '');
  const [busy, setBusy] = useState(false);
  const running = useRef<AbortController | undefined>(undefined);
  const fileInput = useRef<HTMLInputElement>(null);
  const embedded = value?.mode === 'embedded';

  // A new reference or project cancels whatever runs and resets the field.
  useEffect(() => {
    running.current?.abort();
    running.current = undefined;
    setBusy(false);
    setField(value?.path ?? '');
  }, [value, projectPath]);

  useEffect(() => () => running.current?.abort(), []);

  const run = (operation: Operation) => {
    if (running.current) return;
    const controller = new AbortController();
    running.current = controller;
    setBusy(true);
    operation(controller.signal).then(
      (reference) => {
        if (!controller.signal.aborted && reference) onChange(reference);
      },
      (error: unknown) => {
        if (!controller.signal.aborted) reportError(error);
      },
    ).finally(() => {
      if (running.current !== controller) return;
      running.current = undefined;
      setBusy(false);
    });
  };

  const build = (path: string, embed: boolean, file?: File) => (signal: AbortSignal) =>
    buildImageReference(path, embed, file, { desktop: isDesktop, projectPath, browserFiles, fetch: globalThis.fetch.bind(globalThis), signal });

  const submitLink = (event: FormEvent) => {
    event.preventDefault();
    if (field.trim() === '') return;
    run(build(field, embedded));
  };

  const chooseLocal = () => {
    if (!isDesktop) {
      if (!running.current) fileInput.current?.click();
      return;
    }
    run(async (signal) => {
      const chosen = await invokeCommand<string | null>('choose_image_path', { language: currentLanguage() });
      if (!chosen || signal.aborted) return undefined;
      return build(chosen, embedded)(signal);
    });
  };

  const fileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    if (!imageMimeType(file.name, file.type)) {
      reportError(new Error(UNSUPPORTED_FILE_MESSAGE));
      return;
    }
    const typed = field.trim();
    const path = classifyLink(typed)?.kind === 'file' ? typed : file.name;
    bindBrowserImage(path, file);
    run(build(path, embedded, file));
  };

  const toggleEmbed = () => {
    const path = field.trim() || value?.path || '';
    if (path === '' && embedded) {
      reportError(new Error(UNEMBED_NEEDS_LINK_MESSAGE));
      return;
    }
    run(build(path, !embedded));
  };

  return (
    <form className="image-editor" onSubmit={submitLink}>
      <label className="image-editor-field">
        <span>{translate('图片路径')}</span>
        <input
          type="text"
          value={field}
          placeholder={translate('本地路径或 https://…')}
          disabled={busy}
          onChange={(event) => setField(event.target.value)}
        />
      </label>
      <div className="image-editor-actions">
        <IconButton type="submit" icon={Link2} label={translate('使用链接')} disabled={busy || field.trim() === ''}>
          {translate('使用链接')}
        </IconButton>
        <IconButton icon={FolderOpen} label={translate('选择本地图片')} disabled={busy} onClick={chooseLocal}>
          {translate('选择本地图片')}
        </IconButton>
        <IconButton
          icon={Paperclip}
          label={translate('嵌入图片到项目')}
          title={translate(embedded ? '图片已嵌入项目。单击后仅保存图片链接。' : '单击将图片内容保存到项目文件。')}
          aria-pressed={embedded}
          disabled={busy || (!value && field.trim() === '')}
          onClick={toggleEmbed}
        />
        {value && (
          <IconButton icon={BrushCleaning} label={translate('清除图片')} disabled={busy} onClick={() => onChange(undefined)} />
        )}
      </div>
      <p className="image-editor-status">
        {value?.mode === 'embedded' ? `${translate('已嵌入')} ${value.name}` : translate('仅保存图片链接')}
      </p>
      {!isDesktop && (
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          aria-label={translate('选择用于链接的图片文件')}
          onChange={fileChosen}
        />
      )}
    </form>
  );
}
